/*
 * Both cipher directions share one routine, which checks the key and vector sizes, gets the
 * process-wide cipher, then runs init, update and final in that order. Failures come back as
 * Outcome values, with OpenSSL's reason when it queued one. The Base64 half shares just the error
 * helper with the cipher: encoding is done by hand, while decoding is validated here and then left
 * to OpenSSL.
 */
#include "engine/crypto/DesCbc.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <mutex>

#include "engine/crypto/Handles.h"

namespace engine {

namespace {

// Takes the oldest queued reason, then empties the queue so that leftovers do not turn up in a
// later failure's text. With nothing queued, the text is what alone.
std::string OpenSslError(const char* what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char detail[256] = {};
  ERR_error_string_n(code, detail, sizeof detail);
  return std::string(what) + ": " + detail;
}

// The library context that holds the legacy provider, and DES-CBC fetched from it; both live for
// the process. Null cipher with an error text when the provider is not installed.
struct DesProvider {
  OSSL_LIB_CTX* context = nullptr;
  EVP_CIPHER* cipher = nullptr;
  std::string error;
};

const DesProvider& Provider() {
  // The initialiser runs once even when threads arrive together, and what it returns is final:
  // after a failed load, later calls get the same error without a new attempt.
  static const DesProvider provider = [] {
    DesProvider p;
    p.context = OSSL_LIB_CTX_new();
    if (p.context == nullptr) {
      p.error = OpenSslError("DES-CBC: cannot make a library context");
      return p;
    }
    if (OSSL_PROVIDER_load(p.context, "legacy") == nullptr) {
      p.error = OpenSslError("DES-CBC: the OpenSSL legacy provider cannot be loaded");
      return p;
    }
    p.cipher = EVP_CIPHER_fetch(p.context, "DES-CBC", nullptr);
    if (p.cipher == nullptr) p.error = OpenSslError("DES-CBC: the legacy provider has no DES-CBC");
    return p;
  }();
  return provider;
}

Outcome<std::string> Run(std::string_view input, std::string_view key, std::string_view iv, bool encrypt) {
  // OpenSSL takes key and vector as bare pointers and reads 8 bytes from each, so a shorter view
  // must be stopped here.
  if (key.size() != 8)
    return Outcome<std::string>::Fail("DES-CBC: the key must be 8 bytes, not " + std::to_string(key.size()));
  if (iv.size() != 8)
    return Outcome<std::string>::Fail("DES-CBC: the initialisation vector must be 8 bytes, not " +
                                      std::to_string(iv.size()));
  const DesProvider& provider = Provider();
  if (provider.cipher == nullptr) return Outcome<std::string>::Fail(provider.error);
  crypto::CipherContextHandle ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Outcome<std::string>::Fail(OpenSslError("DES-CBC: cannot make a cipher context"));
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  // A new cipher context has padding on by default, so PKCS#7 needs no call.
  if (EVP_CipherInit_ex2(ctx.get(), provider.cipher, k, v, encrypt ? 1 : 0, nullptr) != 1)
    return Outcome<std::string>::Fail(OpenSslError("DES-CBC: the key was refused"));
  // OpenSSL counts in int; the margin of 16 keeps the output size within int too.
  if (input.size() > static_cast<std::size_t>(INT32_MAX) - 16)
    return Outcome<std::string>::Fail("DES-CBC: the input is too large");
  // Encrypting adds up to one 8-byte block: 8 plain bytes become 16.
  std::string out(input.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1)
    return Outcome<std::string>::Fail(OpenSslError("DES-CBC: the cipher failed"));
  // Encrypting, this writes the padded last block; decrypting, it checks the block the update held
  // back. 16 cipher bytes holding 8 plain ones give written 8 and last 0.
  if (EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1)
    return Outcome<std::string>::Fail(OpenSslError(
        encrypt ? "DES-CBC: the cipher failed" : "DES-CBC: bad padding (wrong key or damaged data)"));
  out.resize(static_cast<std::size_t>(written + last));
  return Outcome<std::string>::Ok(std::move(out));
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

Outcome<std::string> DesCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv) {
  return Run(cipher, key, iv, false);
}

Outcome<std::string> DesCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv) {
  return Run(plain, key, iv, true);
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t n) { return static_cast<unsigned char>(bytes[n]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46 and so "TWFu".
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  // A leftover byte fills two digits, its missing bits zero: "M" gives "TQ==". Two leftover bytes
  // fill three: "Ma" gives "TWE=".
  if (bytes.size() - i == 1) {
    unsigned v = at(i) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

Outcome<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0)
    return Outcome<std::string>::Fail("Base64: the length " + std::to_string(text.size()) +
                                      " is not a multiple of 4");
  std::size_t padding = 0;
  // Counts at most two trailing "="; one anywhere earlier fails the alphabet check below.
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i < text.size() - padding; ++i)
    if (!IsBase64Char(text[i]))
      return Outcome<std::string>::Fail("Base64: character " + std::to_string(i) + " is not in the alphabet");
  std::string out(text.size() / 4 * 3, '\0');
  if (!text.empty()) {
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return Outcome<std::string>::Fail(OpenSslError("Base64: the text cannot be decoded"));
    // EVP_DecodeBlock counts 3 bytes for each 4 characters, padding included: "TQ==" returns 3,
    // less 2 leaves 1.
    out.resize(static_cast<std::size_t>(n) - padding);
  }
  return Outcome<std::string>::Ok(std::move(out));
}

}  // namespace engine

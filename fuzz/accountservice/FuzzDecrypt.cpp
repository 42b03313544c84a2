// Arbitrary bytes as encrypted reply data: the first byte picks the key's length (0 to 15), the
// next bytes are the key, the rest is the Base64 text. Decryption either hands the text back
// unchanged or gives a plain text that encrypts back to the same cipher bytes. (The Base64 text
// need not be the canonical one: unused bits of the last character are ignored, as decoders do.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "accountservice/AccountProtocol.h"
#include "engine/core/Console.h"
#include "engine/crypto/DesCbc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (engine::Console::SetEcho(false), true);
  (void)quiet;
  if (size == 0) return 0;
  const std::size_t keyLength = std::min<std::size_t>(data[0] % 16, size - 1);
  const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
  const std::string text(reinterpret_cast<const char*>(data + 1 + keyLength), size - 1 - keyLength);
  const std::string plain = Sdk::AccountProtocol::DecryptDES(text, key);
  auto cipher = engine::Base64Decode(text);
  auto decrypted = cipher ? engine::DesCbcDecrypt(cipher.Value(), key, Sdk::AccountProtocol::InitVector())
                          : engine::Outcome<std::string>::Fail(cipher.Error());
  if (!decrypted) {
    if (plain != text) std::abort();
    return 0;
  }
  if (plain != decrypted.Value()) std::abort();
  auto again = engine::DesCbcEncrypt(plain, key, Sdk::AccountProtocol::InitVector());
  if (!again || again.Value() != cipher.Value()) std::abort();
  return 0;
}

/*
 * Digests come by two routes. Whole buffers go through DigestInto, which checks the output's room
 * and then uses either the block functions or a per-thread copied context, depending on how
 * OpenSSL was built. Streams and files go through Digester, which owns one context and initialises
 * it again after each finish. Both look up size, name and algorithm in one table indexed by
 * DigestKind, and the hex forms just encode the raw result.
 */
#include "engine/crypto/Digest.h"

// The block functions of MD5, SHA-1 and SHA-256 are used on purpose (see DigestInto).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "engine/crypto/CryptoError.h"
#include "engine/crypto/Hex.h"

namespace engine::crypto {

namespace {

struct KindInfo {
  size_t size;
  const char* name;
  // A function rather than its result, because the EVP_MD pointer is not a compile-time constant
  // and the table is constexpr.
  const EVP_MD* (*algorithm)();
};
// In the order of DigestKind.
constexpr KindInfo kInfo[] = {{16, "MD5", EVP_md5}, {20, "SHA-1", EVP_sha1}, {32, "SHA-256", EVP_sha256}};

const EVP_MD* Algorithm(DigestKind kind) { return kInfo[static_cast<int>(kind)].algorithm(); }

std::string What(DigestKind kind, const char* step) { return std::string(DigestName(kind)) + " " + step; }

// The finishing calls write a full digest through a bare pointer, with no idea of the room behind
// it, so this must run before them. A larger span is accepted and its tail left untouched.
void CheckRoom(DigestKind kind, std::span<uint8_t> out) {
  if (out.size() < DigestSize(kind)) throw CryptoError(What(kind, "digest: the output is too small"));
}

#if !defined(OPENSSL_NO_DEPRECATED_3_0)
// The three steps run on a context on the stack, and the first one that fails skips the rest.
// Context is named by the caller and must match the three functions.
template <typename Context>
void BlockDigest(DigestKind kind, int (*init)(Context*), int (*update)(Context*, const void*, size_t),
                 int (*finish)(unsigned char*, Context*), std::span<const uint8_t> bytes, uint8_t* out) {
  Context context;
  if (init(&context) != 1 || update(&context, bytes.data(), bytes.size()) != 1 || finish(out, &context) != 1)
    FailCrypto(What(kind, "digest"));
}
#else
// A context initialised once per thread and kind, copied for each digest: a fresh
// initialisation fetches the algorithm every time, which costs as much as hashing a short text.
EVP_MD_CTX* InitialContext(DigestKind kind) {
  // One slot for each DigestKind, indexed by its value; a new kind needs a new slot here as well
  // as a row in kInfo.
  thread_local DigestContextHandle initial[3];
  DigestContextHandle& context = initial[static_cast<int>(kind)];
  if (!context) {
    // Stored in the slot after initialisation succeeds, so a failure leaves the slot empty and the
    // next call tries again.
    DigestContextHandle made(CheckMade(EVP_MD_CTX_new(), What(kind, "digest start")));
    Check(EVP_DigestInit_ex(made.get(), Algorithm(kind), nullptr), What(kind, "digest start"));
    context = std::move(made);
  }
  return context.get();
}
#endif

}  // namespace

size_t DigestSize(DigestKind kind) { return kInfo[static_cast<int>(kind)].size; }

const char* DigestName(DigestKind kind) { return kInfo[static_cast<int>(kind)].name; }

void DigestInto(DigestKind kind, std::span<const uint8_t> bytes, std::span<uint8_t> out) {
  CheckRoom(kind, out);
#if !defined(OPENSSL_NO_DEPRECATED_3_0)
  // OpenSSL 3's digest API allocates and frees a provider context at every initialisation, which
  // costs as much as the digest of a path; the block functions, deprecated but kept through 3.x,
  // have no such cost.
  switch (kind) {
    case DigestKind::Md5:
      return BlockDigest<MD5_CTX>(kind, MD5_Init, MD5_Update, MD5_Final, bytes, out.data());
    case DigestKind::Sha1:
      return BlockDigest<SHA_CTX>(kind, SHA1_Init, SHA1_Update, SHA1_Final, bytes, out.data());
    case DigestKind::Sha256:
      return BlockDigest<SHA256_CTX>(kind, SHA256_Init, SHA256_Update, SHA256_Final, bytes, out.data());
  }
  throw CryptoError("unknown digest kind");
#else
  // One work context per thread serves all kinds, since the copy below replaces whatever state the
  // last digest left in it. The initial context is not fed itself and stays reusable.
  thread_local DigestContextHandle work(CheckMade(EVP_MD_CTX_new(), "digest context"));
  unsigned int length = 0;
  Check(EVP_MD_CTX_copy_ex(work.get(), InitialContext(kind)), What(kind, "digest start"));
  Check(EVP_DigestUpdate(work.get(), bytes.data(), bytes.size()), What(kind, "digest update"));
  Check(EVP_DigestFinal_ex(work.get(), out.data(), &length), What(kind, "digest finish"));
#endif
}

std::vector<uint8_t> DigestOf(DigestKind kind, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out(DigestSize(kind));
  DigestInto(kind, bytes, out);
  return out;
}

std::vector<uint8_t> DigestOf(DigestKind kind, std::string_view bytes) {
  return DigestOf(kind, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string DigestHex(DigestKind kind, std::span<const uint8_t> bytes) {
  return HexLower(DigestOf(kind, bytes));
}

std::string DigestHex(DigestKind kind, std::string_view bytes) { return HexLower(DigestOf(kind, bytes)); }

std::vector<uint8_t> DigestOfFile(DigestKind kind, const std::filesystem::path& file) {
  auto fail = [&](int error) {
    throw std::filesystem::filesystem_error(What(kind, "digest of a file"), file,
                                            std::error_code(error, std::generic_category()));
  };
  // The handle closes the file on every way out, including the exceptions of fail and of the
  // digester.
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in) fail(errno);
  Digester digester(kind);
  std::vector<char> piece(256 * 1024);
  for (;;) {
    const size_t read = std::fread(piece.data(), 1, piece.size(), in.get());
    digester.Update(piece.data(), read);
    // fread falls short at the end of the file or on an error, so ferror is asked just then. A
    // file of exactly 256 KiB takes a second round that reads 0 bytes.
    if (read < piece.size()) {
      // A folder opens but reads as an error (EISDIR).
      if (std::ferror(in.get())) fail(errno != 0 ? errno : EIO);
      break;
    }
  }
  return digester.Finish();
}

std::string DigestHexOfFile(DigestKind kind, const std::filesystem::path& file) {
  return HexLower(DigestOfFile(kind, file));
}

Digester::Digester(DigestKind kind) : kind_(kind) {
  context_.reset(CheckMade(EVP_MD_CTX_new(), What(kind, "digest start")));
  Restart();
}

// Initialising a used context again drops its state and keeps the allocation, which is why the
// constructor and Finish can share this.
void Digester::Restart() {
  Check(EVP_DigestInit_ex(context_.get(), Algorithm(kind_), nullptr), What(kind_, "digest start"));
}

void Digester::Update(const void* data, size_t size) {
  // An empty view may carry a null pointer; it changes no digest, so OpenSSL is not called.
  if (size == 0) return;
  Check(EVP_DigestUpdate(context_.get(), data, size), What(kind_, "digest update"));
}

std::vector<uint8_t> Digester::Finish() {
  // Room for the largest digest OpenSSL has, cut to the reported length afterwards: 20 bytes for
  // SHA-1.
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  Check(EVP_DigestFinal_ex(context_.get(), out.data(), &length), What(kind_, "digest finish"));
  out.resize(length);
  // A finished context takes no more data until it is initialised again. Should this throw, the
  // computed digest is lost with it.
  Restart();
  return out;
}

std::string Digester::FinishHex() { return HexLower(Finish()); }

}  // namespace engine::crypto

#pragma once
// Message digests (MD5, SHA-1, SHA-256) of bytes, streamed and of files, as raw bytes or as
// lower-case hex text. Every failure throws: CryptoError for OpenSSL, and
// std::filesystem::filesystem_error for a file that cannot be opened or read.
//
// All functions are safe from any thread; a Digester belongs to one thread at a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/crypto/Handles.h"

namespace engine::crypto {

enum class DigestKind { Md5, Sha1, Sha256 };

// 16, 20 or 32 bytes.
size_t DigestSize(DigestKind kind);
// "MD5", "SHA-1", "SHA-256" (the error texts use it).
const char* DigestName(DigestKind kind);

// The digest of the bytes into out, which holds at least DigestSize(kind) bytes. Cheap to start:
// it suits the many short texts of the package store's path hashing.
void DigestInto(DigestKind kind, std::span<const uint8_t> bytes, std::span<uint8_t> out);

std::vector<uint8_t> DigestOf(DigestKind kind, std::span<const uint8_t> bytes);
std::vector<uint8_t> DigestOf(DigestKind kind, std::string_view bytes);
std::string DigestHex(DigestKind kind, std::span<const uint8_t> bytes);
std::string DigestHex(DigestKind kind, std::string_view bytes);

// The digest of the file's whole content, read in pieces.
std::vector<uint8_t> DigestOfFile(DigestKind kind, const std::filesystem::path& file);
std::string DigestHexOfFile(DigestKind kind, const std::filesystem::path& file);

// A digest fed piece by piece. Finish ends it and starts a new one of the same kind.
class Digester {
 public:
  explicit Digester(DigestKind kind);
  Digester(Digester&&) noexcept = default;
  Digester& operator=(Digester&&) noexcept = default;

  DigestKind Kind() const { return kind_; }

  void Update(const void* data, size_t size);
  void Update(std::span<const uint8_t> bytes) { Update(bytes.data(), bytes.size()); }
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }

  std::vector<uint8_t> Finish();
  std::string FinishHex();
  // Forgets what was fed and starts again.
  void Restart();

 private:
  DigestKind kind_;
  DigestContextHandle context_;
};

}  // namespace engine::crypto

#pragma once
// Reading a package file from disk: the whole file into one buffer, deciphered in place with
// RC4 and, when asked, digested with MD5 as stored (before deciphering). Internal to the store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace Wrenfel::Package {

struct FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using PackageBuffer = std::unique_ptr<uint8_t[], FreeBytes>;

// A buffer for a whole package. Large ones are asked to live on huge pages: filling 64 MiB of
// fresh small pages costs more page faults than reading the file does.
PackageBuffer AllocatePackageBuffer(size_t size);

struct PackageBytes {
  PackageBuffer bytes;  // deciphered
  size_t size = 0;
  std::string md5;  // of the stored bytes; empty unless asked for
};

// Throws PackageError naming the file when it cannot be read whole.
PackageBytes ReadPackageFile(const std::filesystem::path& file, std::span<const uint8_t> key, bool digest);

// The same over bytes already in memory (deciphered in place).
void DecipherPackage(std::span<uint8_t> bytes, std::span<const uint8_t> key);

}  // namespace Wrenfel::Package

#pragma once
// An opened package: the whole deciphered package in memory, its zip directory walked once, with
// entries read by name. Internal to the store (the loader's cache holds these; the fuzz target
// drives them directly).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Package/PackageFile.h"
#include "engine/core/Zip.h"

namespace Wrenfel::Package {

class PackageArchive {
 public:
  // Takes the deciphered bytes (held once, never copied) and walks the archive's directory over
  // them. Throws PackageError naming the package when the bytes are no zip archive the engine's
  // reader accepts, or when two entries share a name (a read would be ambiguous).
  PackageArchive(std::string packageName, PackageBuffer bytes, size_t size);
  ~PackageArchive();
  PackageArchive(const PackageArchive&) = delete;
  PackageArchive& operator=(const PackageArchive&) = delete;

  const std::string& Name() const { return name_; }
  size_t Size() const { return size_; }

  // The entry's bytes, exactly its recorded uncompressed size; null when there is no entry of
  // that name or it is a folder. Damaged entry data (bad compressed stream, CRC or size that do
  // not match) throws PackageError.
  std::optional<std::vector<uint8_t>> Read(std::string_view entryName) const;

  size_t EntryCount() const;
  // By position, for walking every entry; the same rules as Read.
  std::optional<std::vector<uint8_t>> ReadAt(size_t index) const;

 private:
  std::vector<uint8_t> ReadIndex(size_t index, std::string_view entryName) const;
  [[noreturn]] void Fail(const std::string& what) const;

  std::string name_;
  PackageBuffer bytes_;
  size_t size_;
  std::unique_ptr<engine::ZipReader> zip_;
};

}  // namespace Wrenfel::Package

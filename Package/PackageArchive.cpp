/*
 * Opens a zip archive held in memory and unpacks single entries on demand. The constructor builds
 * the reader over the owned buffer and rejects ambiguous archives, so a constructed object has a
 * usable reader. Reads by name and by position meet in one helper, and zip errors leave as
 * PackageError with the package's name.
 */
#include "Package/PackageArchive.h"

#include <new>
#include <string>
#include <string_view>

#include "Package/PackageConfig.h"
#include "Package/PackageError.h"

namespace Wrenfel::Package {

PackageArchive::PackageArchive(std::string packageName, PackageBuffer bytes, size_t size)
    : name_(std::move(packageName)), bytes_(std::move(bytes)), size_(size) {
  try {
    // The reader works on bytes_ itself, so the buffer must outlive it; zip_ is declared after
    // bytes_ and is therefore destroyed first.
    zip_ = std::make_unique<engine::ZipReader>(bytes_.get(), size_);
  } catch (const engine::ZipError& e) {
    Fail(e.what());
  }
  // Look-ups find the first of two entries with one name; the store refuses such a package
  // instead of guessing which one was meant. Names are compared as stored, byte for byte.
  if (const auto duplicate = zip_->DuplicateName()) {
    // Copied before the reader is released, so the message does not depend on the reader's memory.
    const std::string name(*duplicate);
    zip_.reset();
    Fail("entry " + name + " is in the archive twice");
  }
}

PackageArchive::~PackageArchive() = default;

void PackageArchive::Fail(const std::string& what) const {
  throw PackageError("PackageLoader open " + name_ + " failed: " + what);
}

size_t PackageArchive::EntryCount() const { return zip_->EntryCount(); }

std::optional<std::vector<uint8_t>> PackageArchive::Read(std::string_view entryName) const {
  // A trailing slash marks a folder entry in a zip, and folders count as absent.
  if (entryName.empty() || entryName.back() == '/') return std::nullopt;
  const std::optional<size_t> index = zip_->Find(entryName);
  if (!index) return std::nullopt;
  return ReadIndex(*index, entryName);
}

std::optional<std::vector<uint8_t>> PackageArchive::ReadAt(size_t index) const {
  const std::string_view name = zip_->NameAt(index);
  if (name.empty() || name.back() == '/') return std::nullopt;
  return ReadIndex(index, name);
}

std::vector<uint8_t> PackageArchive::ReadIndex(size_t index, std::string_view entryName) const {
  // Returns the exception instead of throwing it, so each handler below visibly ends in a throw.
  auto fail = [&](const std::string& what) {
    return PackageError("PackageLoader read " + std::string(entryName) + " of " + name_ + " failed: " + what);
  };
  try {
    // The limit is looked up on each read, so a changed setting applies to archives that are
    // already open.
    return zip_->ReadAt(index, PackageConfig::MaxEntrySize);
  } catch (const engine::ZipError& e) {
    throw fail(e.what());
  } catch (const std::bad_alloc&) {
    throw fail("not enough memory for the entry");
  }
}

}  // namespace Wrenfel::Package

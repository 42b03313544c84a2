#include "Package/PackageArchive.h"

#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Package/PackageConfig.h"
#include "Package/PackageError.h"

namespace Wrenfel::Package {

PackageArchive::PackageArchive(std::string packageName, PackageBuffer bytes, size_t size)
    : name_(std::move(packageName)), bytes_(std::move(bytes)), size_(size) {
  try {
    zip_ = std::make_unique<engine::ZipReader>(bytes_.get(), size_);
  } catch (const engine::ZipError& e) {
    Fail(e.what());
  }
  // The reader keeps the first of two entries with one name; the store refuses such a package
  // instead of guessing which one was meant. The names are compared as stored, byte for byte:
  // the library's look-up may see a name in a legacy code page converted.
  const size_t count = zip_->EntryCount();
  std::unordered_set<std::string_view> seen;
  seen.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char* name = zip_->NameAt(i);
    if (!name) continue;
    if (!seen.insert(name).second) {
      const std::string duplicate = name;
      zip_.reset();
      Fail("entry " + duplicate + " is in the archive twice");
    }
  }
}

PackageArchive::~PackageArchive() = default;

void PackageArchive::Fail(const std::string& what) const {
  throw PackageError("PackageLoader open " + name_ + " failed: " + what);
}

size_t PackageArchive::EntryCount() const { return zip_->EntryCount(); }

std::optional<std::vector<uint8_t>> PackageArchive::Read(std::string_view entryName) const {
  const std::string name(entryName);
  const std::optional<size_t> index = zip_->Find(name);
  if (!index || name.empty() || name.back() == '/') return std::nullopt;
  return ReadIndex(*index, name.c_str());
}

std::optional<std::vector<uint8_t>> PackageArchive::ReadAt(size_t index) const {
  const char* name = zip_->NameAt(index);
  if (!name || !*name || name[std::char_traits<char>::length(name) - 1] == '/') return std::nullopt;
  return ReadIndex(index, name);
}

std::vector<uint8_t> PackageArchive::ReadIndex(uint64_t index, const char* entryName) const {
  auto fail = [&](const std::string& what) {
    return PackageError("PackageLoader read " + std::string(entryName) + " of " + name_ + " failed: " + what);
  };
  try {
    return zip_->ReadAt(static_cast<size_t>(index), PackageConfig::MaxEntrySize);
  } catch (const engine::ZipError& e) {
    throw fail(e.what());
  } catch (const std::bad_alloc&) {
    throw fail("not enough memory for the entry");
  }
}

}  // namespace Wrenfel::Package

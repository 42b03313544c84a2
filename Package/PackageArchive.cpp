#include "Package/PackageArchive.h"

#include <zip.h>

#include <algorithm>
#include <limits>

#include "Package/PackageError.h"

namespace Wrenfel::Package {

namespace {

// Deflate cannot expand data more than about 1032 to 1. An entry that claims a larger
// uncompressed size than that allows is damaged; it never gets a buffer of the claimed size.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kSlack = 64 * 1024;

struct ZipError {
  ZipError() { zip_error_init(&error); }
  ~ZipError() { zip_error_fini(&error); }
  std::string Text() { return zip_error_strerror(&error); }
  zip_error_t error;
};

}  // namespace

PackageArchive::PackageArchive(std::string packageName, PackageBuffer bytes, size_t size)
    : name_(std::move(packageName)), bytes_(std::move(bytes)), size_(size) {
  // libzip takes an empty source for an empty archive; an empty package file is a lost one.
  if (size_ == 0) Fail("the file is empty");
  ZipError error;
  zip_source_t* source = zip_source_buffer_create(bytes_.get(), size_, 0, &error.error);
  if (!source) Fail(error.Text());
  zip_ = zip_open_from_source(source, ZIP_RDONLY, &error.error);
  if (!zip_) {
    zip_source_free(source);
    Fail(error.Text());
  }

  // libzip keeps the first of two entries with one name; the store refuses such a package
  // instead of guessing which one was meant.
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    if (zip_name_locate(zip_, name, ZIP_FL_ENC_RAW) != i) {
      const std::string duplicate = name;
      zip_discard(zip_);
      zip_ = nullptr;
      Fail("entry " + duplicate + " is in the archive twice");
    }
  }
}

PackageArchive::~PackageArchive() {
  if (zip_) zip_discard(zip_);
}

void PackageArchive::Fail(const std::string& what) const {
  throw PackageError("PackageLoader open " + name_ + " failed: " + what);
}

size_t PackageArchive::EntryCount() const {
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  return count < 0 ? 0 : static_cast<size_t>(count);
}

std::optional<std::vector<uint8_t>> PackageArchive::Read(std::string_view entryName) const {
  const std::string name(entryName);
  const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0 || name.empty() || name.back() == '/') return std::nullopt;
  return ReadIndex(static_cast<zip_uint64_t>(index), name.c_str());
}

std::optional<std::vector<uint8_t>> PackageArchive::ReadAt(size_t index) const {
  const char* name = zip_get_name(zip_, index, ZIP_FL_ENC_RAW);
  if (!name || !*name || name[std::char_traits<char>::length(name) - 1] == '/') return std::nullopt;
  return ReadIndex(index, name);
}

std::vector<uint8_t> PackageArchive::ReadIndex(uint64_t index, const char* entryName) const {
  auto fail = [&](const std::string& what) -> std::vector<uint8_t> {
    throw PackageError("PackageLoader read " + std::string(entryName) + " of " + name_ + " failed: " + what);
  };

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip_, index, 0, &stat) != 0) return fail(zip_strerror(zip_));
  if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE)) return fail("entry has no size");
  const uint64_t size = stat.size;
  const uint64_t bound = std::min<uint64_t>(stat.comp_size, size_) * kMaxDeflateRatio + kSlack;
  if (size > bound || size > std::numeric_limits<size_t>::max() / 2) return fail("entry size is implausible");

  zip_file_t* file = zip_fopen_index(zip_, index, 0);
  if (!file) return fail(zip_strerror(zip_));

  std::vector<uint8_t> data(static_cast<size_t>(size));
  // Read one byte past the recorded size: libzip checks the CRC only once the stream reaches its
  // end, and a stream that goes on is as damaged as one that stops short.
  uint8_t extra;
  uint64_t done = 0;
  std::string error;
  while (error.empty()) {
    const bool full = done == size;
    const zip_int64_t got =
        full ? zip_fread(file, &extra, 1) : zip_fread(file, data.data() + done, size - done);
    if (got < 0) {
      error = zip_file_strerror(file);
    } else if (got == 0) {
      if (!full) error = "entry data ends early";
      break;
    } else if (full) {
      error = "entry data is longer than recorded";
    } else {
      done += static_cast<uint64_t>(got);
    }
  }
  zip_fclose(file);
  if (!error.empty()) return fail(error);
  return data;
}

}  // namespace Wrenfel::Package

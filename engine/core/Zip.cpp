#include "engine/core/Zip.h"

#include <zip.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace engine {

namespace {

// Deflate cannot expand data more than about 1032 to 1. An entry that claims a larger
// uncompressed size than that allows is damaged; it never gets a buffer of the claimed size.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kSlack = 64 * 1024;

struct ErrorText {
  ErrorText() { zip_error_init(&error); }
  explicit ErrorText(int code) { zip_error_init_with_code(&error, code); }
  ~ErrorText() { zip_error_fini(&error); }
  std::string Text() { return zip_error_strerror(&error); }
  int System() { return zip_error_system_type(&error) == ZIP_ET_SYS ? zip_error_code_system(&error) : 0; }
  zip_error_t error;
};

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& file, ErrorText& error) {
  throw ZipError(what + " \"" + file.string() + "\": " + error.Text(), error.System());
}

}  // namespace

ZipReader::ZipReader(const uint8_t* data, size_t size) : size_(size) {
  // The library takes an empty source for an empty archive; here no bytes are no archive.
  if (size == 0) throw ZipError("the file is empty");
  ErrorText error;
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error.error);
  if (!source) throw ZipError(error.Text());
  zip_ = zip_open_from_source(source, ZIP_RDONLY, &error.error);
  if (!zip_) {
    zip_source_free(source);
    throw ZipError(error.Text());
  }
}

ZipReader::~ZipReader() {
  if (zip_) zip_discard(zip_);
}

size_t ZipReader::EntryCount() const {
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  return count < 0 ? 0 : static_cast<size_t>(count);
}

const char* ZipReader::NameAt(size_t index) const { return zip_get_name(zip_, index, ZIP_FL_ENC_RAW); }

std::optional<size_t> ZipReader::Find(const std::string& name) const {
  const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  return static_cast<size_t>(index);
}

std::vector<uint8_t> ZipReader::ReadAt(size_t index, uint64_t maxSize) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip_, index, 0, &stat) != 0) throw ZipError(zip_strerror(zip_));
  if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE))
    throw ZipError("entry has no size");
  const uint64_t size = stat.size;
  // The ratio bound holds for deflate (and stored data) only: bzip2 and the other methods pack
  // long runs far tighter, and for them the caller's limit is the bound.
  const uint64_t compressed = std::min<uint64_t>(stat.comp_size, size_);
  const bool bounded = !(stat.valid & ZIP_STAT_COMP_METHOD) || stat.comp_method == ZIP_CM_DEFLATE ||
                       stat.comp_method == ZIP_CM_STORE;
  if ((bounded && size > compressed * kMaxDeflateRatio + kSlack) ||
      size > std::numeric_limits<size_t>::max() / 2)
    throw ZipError("entry size is implausible");
  if (size > maxSize)
    throw ZipError("entry size " + std::to_string(size) + " is above the limit of " +
                   std::to_string(maxSize));

  zip_file_t* file = zip_fopen_index(zip_, index, 0);
  if (!file) throw ZipError(zip_strerror(zip_));

  std::vector<uint8_t> data(static_cast<size_t>(size));
  // Read one byte past the recorded size: the library checks the CRC only once the stream
  // reaches its end, and a stream that goes on is as damaged as one that stops short.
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
  if (!error.empty()) throw ZipError(error);
  return data;
}

void WriteZipFile(const std::filesystem::path& file, std::span<const ZipEntry> entries) {
  int code = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    ErrorText error(code);
    Fail("cannot create", file, error);
  }
  // The sources borrow the bytes; the archive is written, or discarded, before we return.
  for (const ZipEntry& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    if (!source || zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      const std::string what = zip_strerror(archive);
      zip_discard(archive);
      throw ZipError("cannot add " + entry.name + " to \"" + file.string() + "\": " + what);
    }
  }
  if (zip_close(archive) < 0) {
    ErrorText error;
    zip_error_set(&error.error, zip_error_code_zip(zip_get_error(archive)),
                  zip_error_code_system(zip_get_error(archive)));
    zip_discard(archive);
    Fail("cannot write", file, error);
  }
}

}  // namespace engine

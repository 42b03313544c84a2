/*
 * Wraps libzip for two jobs: pulling entries out of an archive held in memory, and writing a whole
 * archive to disk. The reader opens the bytes once in its constructor, then serves entries by
 * index through that one handle. The writer queues every entry first, and the data is read and
 * compressed only in zip_close. Both copy the library's error text before releasing the handle
 * that owns it, then throw ZipError.
 */
#include "engine/core/Zip.h"

#include <zip.h>

#include <string>

#include "engine/core/ZipInternal.h"

namespace engine {

namespace {

// Owns a zip_error_t, so its message string is freed on every path, including a throw.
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

namespace detail {

ZipLibraryReader::ZipLibraryReader(const uint8_t* data, size_t size) {
  ErrorText error;
  // The 0 leaves ownership of the bytes with the caller, so they must outlive this reader.
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error.error);
  if (!source) throw ZipError(error.Text());
  zip_ = zip_open_from_source(source, ZIP_RDONLY, &error.error);
  if (!zip_) {
    // A successful open takes over the source; after a failed one it is still ours to free.
    zip_source_free(source);
    throw ZipError(error.Text());
  }
}

ZipLibraryReader::~ZipLibraryReader() {
  if (zip_) zip_discard(zip_);
}

size_t ZipLibraryReader::EntryCount() const {
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  return count < 0 ? 0 : static_cast<size_t>(count);
}

std::string_view ZipLibraryReader::NameAt(size_t index) const {
  // Raw names skip character set conversion, so ZipReader can compare them byte for byte with its
  // own.
  const char* name = zip_get_name(zip_, index, ZIP_FL_ENC_RAW);
  return name ? std::string_view(name) : std::string_view();
}

std::vector<uint8_t> ZipLibraryReader::Read(size_t index, uint64_t size) const {
  zip_file_t* file = zip_fopen_index(zip_, index, 0);
  if (!file) throw ZipError(zip_strerror(zip_));

  std::vector<uint8_t> data(static_cast<size_t>(size));
  // Read one byte past the recorded size: the library checks the CRC only once the stream
  // reaches its end, and a stream that goes on is as damaged as one that stops short.
  uint8_t extra;
  uint64_t done = 0;
  std::string error;
  while (error.empty()) {
    // With size 5, reads fill data until done is 5, then a one-byte read must return 0 to end the
    // loop cleanly.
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

}  // namespace detail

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
    // Without an overwrite flag, a name already added makes this fail.
    if (!source || zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      const std::string what = zip_strerror(archive);
      zip_discard(archive);
      throw ZipError("cannot add " + entry.name + " to \"" + file.string() + "\": " + what);
    }
  }
  // A failed close leaves the archive open, so its error is copied out before the discard frees
  // it.
  if (zip_close(archive) < 0) {
    ErrorText error;
    zip_error_set(&error.error, zip_error_code_zip(zip_get_error(archive)),
                  zip_error_code_system(zip_get_error(archive)));
    zip_discard(archive);
    Fail("cannot write", file, error);
  }
}

}  // namespace engine

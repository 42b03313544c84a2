#pragma once
// Zip archives: a reader with random access by entry name over bytes in memory, and a writer of
// a whole archive file. Failures throw ZipError with the archive library's reason.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace engine {

class ZipError : public std::runtime_error {
 public:
  explicit ZipError(const std::string& what, int systemError = 0)
      : std::runtime_error(what), systemError_(systemError) {}
  // The errno behind the failure when the system refused (a file that cannot be written), else 0.
  int SystemError() const { return systemError_; }

 private:
  int systemError_;
};

class ZipReader {
 public:
  // Parses the archive over the bytes, which are never copied and must outlive the reader. Bytes
  // that are no archive the library accepts throw; so does an empty buffer.
  ZipReader(const uint8_t* data, size_t size);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  size_t EntryCount() const;
  // The entry's name as stored (no encoding applied); null for an index without one.
  const char* NameAt(size_t index) const;
  // The first entry of that name, compared byte for byte.
  std::optional<size_t> Find(const std::string& name) const;
  // The entry's bytes, exactly its recorded uncompressed size. Damaged entry data (a bad
  // compressed stream, a CRC or size that does not match, a stored or deflated entry larger than
  // its compressed data can expand to) throws, and so does a size above maxSize; no buffer of an
  // implausible size is ever made.
  std::vector<uint8_t> ReadAt(size_t index, uint64_t maxSize = UINT64_MAX) const;

 private:
  size_t size_;
  struct zip* zip_ = nullptr;
};

struct ZipEntry {
  std::string name;  // UTF-8
  std::string_view bytes;
};

// Writes a new archive at file (replacing one there) with the entries, compressed. Throws
// ZipError: "cannot create", "cannot add", "cannot write", each with the file and the reason.
void WriteZipFile(const std::filesystem::path& file, std::span<const ZipEntry> entries);

}  // namespace engine

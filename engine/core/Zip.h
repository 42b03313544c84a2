#pragma once
// Zip archives: a reader with random access by entry name over bytes in memory, and a writer of
// a whole archive file. Failures throw ZipError with the reason.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

namespace detail {
class ZipLibraryReader;
}

// Walks the end-of-central-directory record (zip64 too) and the central directory once, at
// construction; every offset, size, name and count read from the bytes is checked against the
// buffer before it is used. Stored and deflated entries are read here; entries of any other
// method (bzip2, xz ...) go to the zip library, which opens the same bytes the first time one is
// read. Reads may run on several threads at once.
class ZipReader {
 public:
  // Parses the archive over the bytes, which are never copied and must outlive the reader. Bytes
  // that are no archive (no end record, a central directory outside the bytes or not where the
  // end record puts it, an entry count the directory cannot hold, a split archive) throw; so does
  // an empty buffer.
  ZipReader(const uint8_t* data, size_t size);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  size_t EntryCount() const { return entries_.size(); }
  // The entry's name as stored (no encoding applied); empty for an index past the end.
  std::string_view NameAt(size_t index) const;
  // The first entry of that name, compared byte for byte.
  std::optional<size_t> Find(std::string_view name) const;
  // A name that two or more entries share, if there is one.
  std::optional<std::string_view> DuplicateName() const;
  // The entry's bytes, exactly its recorded uncompressed size. Damaged entry data (a bad
  // compressed stream, a CRC or size that does not match, a stored or deflated entry larger than
  // its compressed data can expand to, data outside the archive) throws, and so does a size
  // above maxSize; no buffer of an implausible size is ever made.
  std::vector<uint8_t> ReadAt(size_t index, uint64_t maxSize = UINT64_MAX) const;

 private:
  struct Entry {
    size_t nameOffset;
    uint64_t compressedSize;
    uint64_t size;
    uint64_t localOffset;
    uint32_t crc;
    uint16_t nameLength;
    uint16_t method;
    uint16_t flags;
  };
  std::string_view NameOf(const Entry& entry) const;
  void IndexNames();
  std::span<const uint8_t> EntryData(const Entry& entry) const;
  std::vector<uint8_t> ReadWithLibrary(size_t index, uint64_t size) const;

  const uint8_t* data_;
  size_t size_;
  uint64_t directoryOffset_ = 0;  // entry data lies before it
  std::vector<Entry> entries_;
  std::vector<uint32_t> byName_;  // entry indices in name order; empty when the directory is sorted
  std::optional<size_t> duplicate_;
  mutable std::mutex libraryLock_;
  mutable std::unique_ptr<detail::ZipLibraryReader> library_;
};

struct ZipEntry {
  std::string name;  // UTF-8
  std::string_view bytes;
};

// Writes a new archive at file (replacing one there) with the entries, compressed. Throws
// ZipError: "cannot create", "cannot add", "cannot write", each with the file and the reason.
void WriteZipFile(const std::filesystem::path& file, std::span<const ZipEntry> entries);

}  // namespace engine

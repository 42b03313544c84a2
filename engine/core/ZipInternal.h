#pragma once
// The zip library's own reader over bytes in memory. ZipReader hands it the entries of the
// methods it does not read itself (bzip2, xz ...).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct zip;

namespace engine::detail {

class ZipLibraryReader {
 public:
  // Throws ZipError with the library's reason when it does not accept the bytes.
  ZipLibraryReader(const uint8_t* data, size_t size);
  ~ZipLibraryReader();
  ZipLibraryReader(const ZipLibraryReader&) = delete;
  ZipLibraryReader& operator=(const ZipLibraryReader&) = delete;

  size_t EntryCount() const;
  std::string_view NameAt(size_t index) const;
  // Exactly size bytes (the caller has checked size), read to the end of the stream so that the
  // library checks the CRC; a stream that stops short or goes on throws.
  std::vector<uint8_t> Read(size_t index, uint64_t size) const;

 private:
  struct zip* zip_ = nullptr;
};

}  // namespace engine::detail

// The reader's own walk of the archive structure, and stored and deflated entries inflated with
// libdeflate straight from the bytes in memory into the result.
#include <libdeflate.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "engine/core/Zip.h"
#include "engine/core/ZipInternal.h"

namespace engine {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kEnd64Size = 56;
constexpr size_t kEnd64LocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxComment = 0xFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 0x0001;

// Deflate cannot expand data more than about 1032 to 1. An entry that claims a larger
// uncompressed size than that allows is damaged; it never gets a buffer of the claimed size.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kSlack = 64 * 1024;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }
uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }

// Whether [offset, offset + length) lies within [0, limit), without overflow.
bool Fits(uint64_t offset, uint64_t length, uint64_t limit) {
  return offset <= limit && length <= limit - offset;
}

struct Directory {
  uint64_t count;
  uint64_t size;
  uint64_t offset;
  uint64_t end;  // where the central directory must end: the zip64 end record or the end record
};

// The end record is the last 22 bytes, or further back by the length of a comment. A record
// whose comment reaches exactly to the end of the bytes is preferred; bytes after the comment
// are tolerated when no record fits exactly.
size_t FindEndRecord(const uint8_t* data, size_t size) {
  if (size < kEndSize) throw ZipError("not a zip archive: too short");
  const size_t lowest = size - kEndSize > kMaxComment ? size - kEndSize - kMaxComment : 0;
  std::optional<size_t> loose;
  for (size_t at = size - kEndSize + 1; at-- > lowest;) {
    if (Get32(data + at) != kEndSignature) continue;
    const size_t comment = Get16(data + at + 20);
    if (at + kEndSize + comment == size) return at;
    if (!loose && at + kEndSize + comment < size) loose = at;
  }
  if (!loose) throw ZipError("not a zip archive: no end of central directory record");
  return *loose;
}

Directory ReadDirectory(const uint8_t* data, size_t size) {
  const size_t endAt = FindEndRecord(data, size);
  const uint8_t* end = data + endAt;
  Directory dir{Get16(end + 10), Get32(end + 12), Get32(end + 16), endAt};
  if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || Get16(end + 8) != Get16(end + 10))
    throw ZipError("split archives are not supported");

  // A zip64 locator just before the end record points at the zip64 end record, whose fields
  // stand in for the 16- and 32-bit ones.
  if (endAt >= kEnd64LocatorSize && Get32(end - kEnd64LocatorSize) == kEnd64LocatorSignature) {
    const uint8_t* locator = end - kEnd64LocatorSize;
    const uint64_t at = Get64(locator + 8);
    const uint64_t locatorAt = endAt - kEnd64LocatorSize;
    if (Get32(locator + 4) != 0 || Get32(locator + 16) > 1)
      throw ZipError("split archives are not supported");
    if (!Fits(at, kEnd64Size, locatorAt) || Get32(data + at) != kEnd64Signature)
      throw ZipError("zip64 end of central directory record is missing or outside the archive");
    const uint8_t* end64 = data + at;
    if (Get32(end64 + 16) != 0 || Get32(end64 + 20) != 0 || Get64(end64 + 24) != Get64(end64 + 32))
      throw ZipError("split archives are not supported");
    dir = Directory{Get64(end64 + 32), Get64(end64 + 40), Get64(end64 + 48), at};
  }

  if (!Fits(dir.offset, dir.size, dir.end)) throw ZipError("central directory lies outside the archive");
  if (dir.count > dir.size / kCentralSize)
    throw ZipError("entry count is more than the central directory holds");
  if (dir.count > std::numeric_limits<uint32_t>::max()) throw ZipError("too many entries");
  return dir;
}

// Replaces the fields that hold their all-ones mark with the values of the zip64 extra field, in
// the order the format gives them. A field marked so with no zip64 value stays as it is; the
// bounds checks of a read then refuse it.
void ApplyZip64(const uint8_t* extra, size_t length, uint64_t& size, uint64_t& compressed,
                uint64_t& localOffset) {
  constexpr uint32_t kMark = 0xFFFFFFFF;
  while (length >= 4) {
    const uint16_t id = Get16(extra);
    const size_t fieldLength = Get16(extra + 2);
    if (fieldLength > length - 4) return;  // a damaged tail of the extra field is ignored
    if (id == kZip64ExtraId) {
      const uint8_t* value = extra + 4;
      size_t left = fieldLength;
      for (uint64_t* field : {&size, &compressed, &localOffset}) {
        if (*field != kMark) continue;
        if (left < 8) throw ZipError("zip64 extra field is too short");
        *field = Get64(value);
        value += 8;
        left -= 8;
      }
      return;
    }
    extra += 4 + fieldLength;
    length -= 4 + fieldLength;
  }
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One per thread: a decompressor holds tables that one inflate at a time may use.
libdeflate_decompressor* Decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  return decompressor.get();
}

}  // namespace

ZipReader::ZipReader(const uint8_t* data, size_t size) : data_(data), size_(size) {
  if (size == 0) throw ZipError("the file is empty");
  const Directory dir = ReadDirectory(data, size);
  directoryOffset_ = dir.offset;
  entries_.reserve(static_cast<size_t>(dir.count));

  size_t at = static_cast<size_t>(dir.offset);
  const size_t limit = static_cast<size_t>(dir.offset + dir.size);
  for (uint64_t i = 0; i < dir.count; ++i) {
    if (!Fits(at, kCentralSize, limit) || Get32(data + at) != kCentralSignature)
      throw ZipError("central directory header " + std::to_string(i) + " is damaged");
    const uint8_t* header = data + at;
    const size_t nameLength = Get16(header + 28);
    const size_t extraLength = Get16(header + 30);
    const size_t commentLength = Get16(header + 32);
    if (!Fits(at + kCentralSize, nameLength + extraLength + commentLength, limit))
      throw ZipError("central directory header " + std::to_string(i) + " runs past the directory");
    Entry entry{at + kCentralSize,  Get32(header + 20), Get32(header + 24),
                Get32(header + 42), Get32(header + 16), static_cast<uint16_t>(nameLength),
                Get16(header + 10), Get16(header + 8)};
    ApplyZip64(header + kCentralSize + nameLength, extraLength, entry.size, entry.compressedSize,
               entry.localOffset);
    entries_.push_back(entry);
    at += kCentralSize + nameLength + extraLength + commentLength;
  }
  IndexNames();
}

ZipReader::~ZipReader() = default;

std::string_view ZipReader::NameOf(const Entry& entry) const {
  return {reinterpret_cast<const char*>(data_) + entry.nameOffset, entry.nameLength};
}

// Archives are mostly written in name order (the content build does so); then look-ups search
// the directory itself and no index is built.
void ZipReader::IndexNames() {
  bool ordered = true;
  for (size_t i = 1; i < entries_.size() && ordered; ++i)
    ordered = NameOf(entries_[i - 1]) < NameOf(entries_[i]);
  if (!ordered) {
    byName_.resize(entries_.size());
    for (size_t i = 0; i < byName_.size(); ++i) byName_[i] = static_cast<uint32_t>(i);
    // Stable, so that of two entries with one name the first in the directory is found.
    std::stable_sort(byName_.begin(), byName_.end(),
                     [this](uint32_t a, uint32_t b) { return NameOf(entries_[a]) < NameOf(entries_[b]); });
    for (size_t i = 1; i < byName_.size() && !duplicate_; ++i)
      if (NameOf(entries_[byName_[i - 1]]) == NameOf(entries_[byName_[i]])) duplicate_ = byName_[i];
  }
}

std::string_view ZipReader::NameAt(size_t index) const {
  return index < entries_.size() ? NameOf(entries_[index]) : std::string_view();
}

std::optional<size_t> ZipReader::Find(std::string_view name) const {
  auto nameOf = [this](size_t i) { return NameOf(entries_[byName_.empty() ? i : byName_[i]]); };
  size_t low = 0, high = entries_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (nameOf(middle) < name)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == entries_.size() || nameOf(low) != name) return std::nullopt;
  return byName_.empty() ? low : byName_[low];
}

std::optional<std::string_view> ZipReader::DuplicateName() const {
  if (!duplicate_) return std::nullopt;
  return NameOf(entries_[*duplicate_]);
}

// The entry's compressed bytes, found through its local header, all before the central
// directory.
std::span<const uint8_t> ZipReader::EntryData(const Entry& entry) const {
  if (!Fits(entry.localOffset, kLocalSize, directoryOffset_) ||
      Get32(data_ + entry.localOffset) != kLocalSignature)
    throw ZipError("local header is missing or outside the archive");
  const uint8_t* local = data_ + entry.localOffset;
  const uint64_t start = entry.localOffset + kLocalSize + Get16(local + 26) + Get16(local + 28);
  if (!Fits(start, entry.compressedSize, directoryOffset_))
    throw ZipError("entry data lies outside the archive");
  return {data_ + start, static_cast<size_t>(entry.compressedSize)};
}

std::vector<uint8_t> ZipReader::ReadAt(size_t index, uint64_t maxSize) const {
  if (index >= entries_.size()) throw ZipError("no entry at index " + std::to_string(index));
  const Entry& entry = entries_[index];
  const uint64_t size = entry.size;
  // The ratio bound holds for deflate (and stored data) only: bzip2 and the other methods pack
  // long runs far tighter, and for them the caller's limit is the bound.
  const bool own =
      (entry.method == kMethodStored || entry.method == kMethodDeflated) && !(entry.flags & kFlagEncrypted);
  const uint64_t compressed = std::min<uint64_t>(entry.compressedSize, size_);
  if ((own && size > compressed * kMaxDeflateRatio + kSlack) || size > std::numeric_limits<size_t>::max() / 2)
    throw ZipError("entry size is implausible");
  if (size > maxSize)
    throw ZipError("entry size " + std::to_string(size) + " is above the limit of " +
                   std::to_string(maxSize));
  if (!own) return ReadWithLibrary(index, size);

  const std::span<const uint8_t> in = EntryData(entry);
  std::vector<uint8_t> out(static_cast<size_t>(size));
  if (entry.method == kMethodStored) {
    if (in.size() < out.size()) throw ZipError("entry data ends early");
    if (in.size() > out.size()) throw ZipError("entry data is longer than recorded");
    std::copy(in.begin(), in.end(), out.begin());
  } else {
    size_t produced = 0;
    switch (libdeflate_deflate_decompress(Decompressor(), in.data(), in.size(), out.data(), out.size(),
                                          &produced)) {
      case LIBDEFLATE_SUCCESS:
        if (produced != out.size()) throw ZipError("entry data ends early");
        break;
      case LIBDEFLATE_INSUFFICIENT_SPACE:
        throw ZipError("entry data is longer than recorded");
      default:
        throw ZipError("compressed data is damaged");
    }
  }
  if (libdeflate_crc32(0, out.data(), out.size()) != entry.crc) throw ZipError("CRC error");
  return out;
}

std::vector<uint8_t> ZipReader::ReadWithLibrary(size_t index, uint64_t size) const {
  std::lock_guard lock(libraryLock_);
  if (!library_) library_ = std::make_unique<detail::ZipLibraryReader>(data_, size_);
  // The library reads the same directory; should it see the entries otherwise, no index of ours
  // may be trusted with it.
  if (library_->EntryCount() != entries_.size() || library_->NameAt(index) != NameOf(entries_[index]))
    throw ZipError("the archive's directory reads differently to the zip library");
  return library_->Read(index, size);
}

}  // namespace engine

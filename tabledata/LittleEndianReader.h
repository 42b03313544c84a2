#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "tabledata/Errors.h"
#include "tabledata/Stream.h"

namespace quillet {

// Reads little-endian values from a seekable stream. The reader owns the read position from
// the moment it is made (starting at the stream's position then): bytes in memory are read in
// place, a file through a window that is refilled as the position moves on.
//
// Scalar reads throw EndOfStreamError when the stream ends first, leaving the position where it
// was. Byte counts are signed, as the table format stores them; a negative count is refused with
// std::invalid_argument, and a block that runs past the end comes back shorter.
class LittleEndianReader {
 public:
  explicit LittleEndianReader(std::shared_ptr<Stream> stream);

  int64_t Position() const { return windowStart_ + offset_; }
  int64_t Length() const { return stream_->Length(); }
  void Seek(int64_t position);

  template <class T>
    requires std::is_arithmetic_v<T>
  T Read() {
    T value;
    if (offset_ + static_cast<int64_t>(sizeof(T)) <= windowSize_) {
      std::memcpy(&value, window_ + offset_, sizeof(T));
      offset_ += sizeof(T);
    } else {
      ReadSlow(reinterpret_cast<uint8_t*>(&value), sizeof(T));
    }
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
      auto* bytes = reinterpret_cast<uint8_t*>(&value);
      for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    return value;
  }

  int32_t ReadInt32() { return Read<int32_t>(); }
  uint32_t ReadUInt32() { return Read<uint32_t>(); }
  int64_t ReadInt64() { return Read<int64_t>(); }
  uint64_t ReadUInt64() { return Read<uint64_t>(); }
  float ReadFloat() { return Read<float>(); }
  uint8_t ReadByte() { return Read<uint8_t>(); }

  std::vector<uint8_t> ReadBytes(int32_t count);

  // The next count bytes (fewer at the end of the stream) without copying them where possible.
  // The view is valid until the next call on this reader.
  std::span<const uint8_t> ReadView(int32_t count) {
    if (count >= 0 && offset_ + count <= windowSize_) {
      std::span<const uint8_t> view(window_ + offset_, static_cast<size_t>(count));
      offset_ += count;
      return view;
    }
    return ReadViewSlow(count);
  }

  // Hands every byte from the position to the end of the stream to sink, in order and in one or
  // more pieces (std::span<const uint8_t>), and leaves the position at the end.
  template <class Sink>
  void ReadToEnd(Sink&& sink) {
    if (inMemory_) {
      if (offset_ < windowSize_) sink(std::span<const uint8_t>(window_ + offset_, windowSize_ - offset_));
      offset_ = std::max(offset_, windowSize_);
      return;
    }
    std::vector<uint8_t> chunk(kBulkChunk);
    stream_->Seek(Position());
    for (;;) {
      const size_t got = stream_->Read(chunk.data(), chunk.size());
      if (got == 0) break;
      sink(std::span<const uint8_t>(chunk.data(), got));
    }
    DropWindowAt(stream_->Position());
  }

 private:
  static constexpr size_t kWindow = 64 * 1024;
  static constexpr size_t kBulkChunk = 1024 * 1024;

  void ReadSlow(uint8_t* destination, size_t size);
  std::span<const uint8_t> ReadViewSlow(int32_t count);
  void DropWindowAt(int64_t position);
  bool FillWindow(size_t size);

  std::shared_ptr<Stream> stream_;
  bool inMemory_ = false;
  const uint8_t* window_ = nullptr;
  int64_t windowSize_ = 0;
  int64_t windowStart_ = 0;
  int64_t offset_ = 0;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> scratch_;
};

}  // namespace quillet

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

  int64_t Position() const { return position_; }
  int64_t Length() const { return stream_->Length(); }
  void Seek(int64_t position);

  template <class T>
  requires std::is_arithmetic_v<T> T Read() {
    T value;
    const int64_t next = position_ + static_cast<int64_t>(sizeof(T));
    if (next <= windowEnd_) [[likely]] {
      std::memcpy(&value, At(position_), sizeof(T));
      position_ = next;
    } else {
      ReadSlow(reinterpret_cast<uint8_t*>(&value), sizeof(T));
    }
    return FromLittleEndian(value);
  }

  // Read, refused with OutOfBoundError (and nothing consumed) when the value would end past the
  // absolute position bound. One call, so that the bound and the window are checked together.
  template <class T>
  requires std::is_arithmetic_v<T> T ReadWithin(int64_t bound) {
    T value;
    const int64_t next = position_ + static_cast<int64_t>(sizeof(T));
    if (next <= bound && next <= windowEnd_) [[likely]] {
      std::memcpy(&value, At(position_), sizeof(T));
      position_ = next;
    } else {
      if (next > bound) ThrowOutOfBound();
      ReadSlow(reinterpret_cast<uint8_t*>(&value), sizeof(T));
    }
    return FromLittleEndian(value);
  }

  // A signed 32-bit value, or -1 without reading when it would end past bound.
  int32_t ReadInt32OrEnd(int64_t bound) {
    int32_t value;
    const int64_t next = position_ + 4;
    if (next <= bound && next <= windowEnd_) [[likely]] {
      std::memcpy(&value, At(position_), 4);
      position_ = next;
      return FromLittleEndian(value);
    }
    return next > bound ? -1 : Read<int32_t>();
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
    const int64_t next = position_ + count;
    if (count >= 0 && next <= windowEnd_) [[likely]] {
      std::span<const uint8_t> view(At(position_), static_cast<size_t>(count));
      position_ = next;
      return view;
    }
    return ReadViewSlow(count);
  }

  // ReadView, refused with OutOfBoundError when a non-negative count would end past bound. A
  // negative count passes the bound and is refused as ReadView refuses it.
  std::span<const uint8_t> ReadViewWithin(int32_t count, int64_t bound) {
    const int64_t next = position_ + count;
    if (count >= 0 && next <= bound && next <= windowEnd_) [[likely]] {
      std::span<const uint8_t> view(At(position_), static_cast<size_t>(count));
      position_ = next;
      return view;
    }
    if (next > bound) ThrowOutOfBound();
    return ReadViewSlow(count);
  }

  // Hands every byte from the position to the end of the stream to sink, in order and in one or
  // more pieces (std::span<const uint8_t>), and leaves the position at the end.
  template <class Sink>
  void ReadToEnd(Sink&& sink) {
    if (inMemory_) {
      if (position_ < windowEnd_) sink(std::span<const uint8_t>(At(position_), windowEnd_ - position_));
      position_ = std::max(position_, windowEnd_);
      return;
    }
    std::vector<uint8_t> chunk(kBulkChunk);
    stream_->Seek(position_);
    for (;;) {
      const size_t got = stream_->Read(chunk.data(), chunk.size());
      if (got == 0) break;
      sink(std::span<const uint8_t>(chunk.data(), got));
    }
    DropWindowAt(stream_->Position());
  }

  template <class T>
  static T FromLittleEndian(T value) {
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
      auto* bytes = reinterpret_cast<uint8_t*>(&value);
      for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    return value;
  }

  // For a stream in memory: all its bytes, which never move, so a bound-checked reader can read
  // them directly (see DataReader). Empty otherwise.
  bool IsInMemory() const { return inMemory_; }
  std::span<const uint8_t> MemoryBytes() const {
    return inMemory_ ? std::span<const uint8_t>(window_, static_cast<size_t>(windowEnd_))
                     : std::span<const uint8_t>();
  }

 private:
  friend class DataReader;  // moves the position on its direct path over bytes in memory

  static constexpr size_t kWindow = 64 * 1024;
  static constexpr size_t kBulkChunk = 1024 * 1024;

  // Only for positions inside the window.
  const uint8_t* At(int64_t position) const { return window_ + (position - windowStart_); }

  [[noreturn]] static void ThrowOutOfBound();
  void ReadSlow(uint8_t* destination, size_t size);
  std::span<const uint8_t> ReadViewSlow(int32_t count);
  void DropWindowAt(int64_t position);
  bool FillWindow(size_t size);

  std::shared_ptr<Stream> stream_;
  bool inMemory_ = false;
  int64_t position_ = 0;
  // The bytes [windowStart_, windowEnd_) of the stream are at window_: all of them for a stream in
  // memory, a buffered stretch for a file.
  const uint8_t* window_ = nullptr;
  int64_t windowStart_ = 0;
  int64_t windowEnd_ = 0;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> scratch_;
};

}  // namespace quillet

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillet {

// A seekable byte source. Positions are absolute and signed 64-bit; a position past the end is
// allowed and simply reads nothing.
class Stream {
 public:
  virtual ~Stream() = default;

  virtual int64_t Length() const = 0;
  virtual int64_t Position() const = 0;
  // Throws std::invalid_argument for a negative position.
  virtual void Seek(int64_t position) = 0;
  // Copies up to size bytes from the current position and moves past them; returns how many
  // were copied (fewer only at the end of the stream).
  virtual size_t Read(uint8_t* destination, size_t size) = 0;

  // All bytes of the stream when they already sit in memory, so a reader can work on them in
  // place instead of copying; empty for streams that have to be read piece by piece.
  virtual std::span<const uint8_t> InMemoryBytes() const { return {}; }
  virtual bool IsInMemory() const { return false; }
};

}  // namespace quillet

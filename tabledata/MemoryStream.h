#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tabledata/Stream.h"

namespace quillet {

// A stream over bytes in memory. It either owns a copy of the bytes or, with View, reads bytes
// that the caller keeps alive for the stream's whole life.
class MemoryStream final : public Stream {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes);
  static MemoryStream View(std::span<const uint8_t> bytes);

  // Moving keeps the owned buffer where it is, so the view stays valid; a copy would not.
  MemoryStream(MemoryStream&&) = default;
  MemoryStream& operator=(MemoryStream&&) = default;
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const override { return position_; }
  void Seek(int64_t position) override;
  size_t Read(uint8_t* destination, size_t size) override;

  std::span<const uint8_t> InMemoryBytes() const override { return bytes_; }
  bool IsInMemory() const override { return true; }

 private:
  MemoryStream() = default;

  std::vector<uint8_t> owned_;
  std::span<const uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace quillet

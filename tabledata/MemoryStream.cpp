#include "tabledata/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quillet {

MemoryStream::MemoryStream(std::vector<uint8_t> bytes) : owned_(std::move(bytes)), bytes_(owned_) {}

MemoryStream MemoryStream::View(std::span<const uint8_t> bytes) {
  MemoryStream stream;
  stream.bytes_ = bytes;
  return stream;
}

void MemoryStream::Seek(int64_t position) {
  if (position < 0) throw std::invalid_argument("Stream position must not be negative");
  position_ = position;
}

size_t MemoryStream::Read(uint8_t* destination, size_t size) {
  if (position_ >= Length()) return 0;
  const size_t available = bytes_.size() - static_cast<size_t>(position_);
  const size_t count = std::min(size, available);
  if (count > 0) std::memcpy(destination, bytes_.data() + position_, count);
  position_ += static_cast<int64_t>(count);
  return count;
}

}  // namespace quillet

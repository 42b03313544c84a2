#include "tabledata/LittleEndianReader.h"

#include <algorithm>
#include <stdexcept>

namespace quillet {

namespace {

void RefuseNegativeCount(int32_t count) {
  if (count < 0) throw std::invalid_argument("Byte count must not be negative");
}

}  // namespace

LittleEndianReader::LittleEndianReader(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {
  if (!stream_) throw std::invalid_argument("A table reader needs a stream");
  inMemory_ = stream_->IsInMemory();
  if (inMemory_) {
    const auto bytes = stream_->InMemoryBytes();
    window_ = bytes.data();
    windowSize_ = static_cast<int64_t>(bytes.size());
    offset_ = stream_->Position();
  } else {
    DropWindowAt(stream_->Position());
  }
}

void LittleEndianReader::Seek(int64_t position) {
  if (position < 0) throw std::invalid_argument("Stream position must not be negative");
  if (inMemory_) {
    offset_ = position;
  } else if (position >= windowStart_ && position <= windowStart_ + windowSize_) {
    offset_ = position - windowStart_;
  } else {
    DropWindowAt(position);
  }
}

void LittleEndianReader::DropWindowAt(int64_t position) {
  windowStart_ = position;
  windowSize_ = 0;
  offset_ = 0;
}

// Reloads the window from the current position with at least size bytes if the stream has them.
bool LittleEndianReader::FillWindow(size_t size) {
  if (inMemory_) return false;
  const int64_t position = Position();
  buffer_.resize(std::max(kWindow, size));
  stream_->Seek(position);
  const size_t got = stream_->Read(buffer_.data(), buffer_.size());
  window_ = buffer_.data();
  windowStart_ = position;
  windowSize_ = static_cast<int64_t>(got);
  offset_ = 0;
  return got >= size;
}

void LittleEndianReader::ReadSlow(uint8_t* destination, size_t size) {
  if (!FillWindow(size)) throw EndOfStreamError();
  std::memcpy(destination, window_, size);
  offset_ = static_cast<int64_t>(size);
}

std::vector<uint8_t> LittleEndianReader::ReadBytes(int32_t count) {
  const auto view = ReadView(count);
  return std::vector<uint8_t>(view.begin(), view.end());
}

std::span<const uint8_t> LittleEndianReader::ReadViewSlow(int32_t count) {
  RefuseNegativeCount(count);
  const int64_t position = Position();
  const int64_t remaining = std::max<int64_t>(0, Length() - position);
  // Never allocate for more bytes than the stream still holds, whatever the count claims.
  const auto size = static_cast<size_t>(std::min<int64_t>(count, remaining));
  if (inMemory_) {
    const int64_t available = std::max<int64_t>(0, windowSize_ - offset_);
    const auto taken = std::min<int64_t>(static_cast<int64_t>(size), available);
    std::span<const uint8_t> view(window_ + std::min(offset_, windowSize_), static_cast<size_t>(taken));
    offset_ += taken;
    return view;
  }
  if (size <= kWindow) {
    FillWindow(size);
    const auto taken = std::min<int64_t>(static_cast<int64_t>(size), windowSize_);
    offset_ = taken;
    return {window_, static_cast<size_t>(taken)};
  }
  scratch_.resize(size);
  stream_->Seek(position);
  const size_t got = stream_->Read(scratch_.data(), size);
  DropWindowAt(position + static_cast<int64_t>(got));
  return {scratch_.data(), got};
}

}  // namespace quillet

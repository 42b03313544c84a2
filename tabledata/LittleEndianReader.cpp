#include "tabledata/LittleEndianReader.h"

#include <algorithm>
#include <stdexcept>

namespace quillet {

LittleEndianReader::LittleEndianReader(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {
  if (!stream_) throw std::invalid_argument("A table reader needs a stream");
  inMemory_ = stream_->IsInMemory();
  if (inMemory_) {
    const auto bytes = stream_->InMemoryBytes();
    window_ = bytes.data();
    windowStart_ = 0;
    windowEnd_ = static_cast<int64_t>(bytes.size());
    position_ = stream_->Position();
  } else {
    DropWindowAt(stream_->Position());
  }
}

void LittleEndianReader::ThrowOutOfBound() { throw OutOfBoundError(); }

void LittleEndianReader::Seek(int64_t position) {
  if (position < 0) throw std::invalid_argument("Stream position must not be negative");
  // Positions always lie at or after the window's start, so the read paths need one comparison.
  if (!inMemory_ && (position < windowStart_ || position > windowEnd_)) {
    DropWindowAt(position);
  } else {
    position_ = position;
  }
}

void LittleEndianReader::DropWindowAt(int64_t position) {
  position_ = position;
  windowStart_ = position;
  windowEnd_ = position;
}

// Reloads the window from the position with at least size bytes if the stream has them.
bool LittleEndianReader::FillWindow(size_t size) {
  if (inMemory_) return false;
  buffer_.resize(std::max(kWindow, size));
  stream_->Seek(position_);
  const size_t got = stream_->Read(buffer_.data(), buffer_.size());
  window_ = buffer_.data();
  windowStart_ = position_;
  windowEnd_ = position_ + static_cast<int64_t>(got);
  return got >= size;
}

void LittleEndianReader::ReadSlow(uint8_t* destination, size_t size) {
  if (!FillWindow(size)) throw EndOfStreamError();
  std::memcpy(destination, At(position_), size);
  position_ += static_cast<int64_t>(size);
}

std::vector<uint8_t> LittleEndianReader::ReadBytes(int32_t count) {
  const auto view = ReadView(count);
  return std::vector<uint8_t>(view.begin(), view.end());
}

std::span<const uint8_t> LittleEndianReader::ReadViewSlow(int32_t count) {
  if (count < 0) throw std::invalid_argument("Byte count must not be negative");
  const int64_t remaining = std::max<int64_t>(0, Length() - position_);
  // Never allocate for more bytes than the stream still holds, whatever the count claims.
  const auto size = static_cast<size_t>(std::min<int64_t>(count, remaining));
  if (inMemory_) {
    // Past the end there is nothing; the position moves on only over what was there.
    const std::span<const uint8_t> view(size > 0 ? At(position_) : window_, size);
    position_ += static_cast<int64_t>(size);
    return view;
  }
  if (size <= kWindow) {
    FillWindow(size);
    const auto taken =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), windowEnd_ - position_));
    const std::span<const uint8_t> view(At(position_), taken);
    position_ += static_cast<int64_t>(taken);
    return view;
  }
  scratch_.resize(size);
  stream_->Seek(position_);
  const size_t got = stream_->Read(scratch_.data(), size);
  DropWindowAt(position_ + static_cast<int64_t>(got));
  return {scratch_.data(), got};
}

}  // namespace quillet

#pragma once

#include <cstdint>
#include <string>

#include "tabledata/Stream.h"

namespace quillet {

// A read-only stream over a file. Opening fails with std::runtime_error naming the path.
class FileStream final : public Stream {
 public:
  explicit FileStream(const std::string& path);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  int64_t Length() const override;
  int64_t Position() const override { return position_; }
  void Seek(int64_t position) override;
  size_t Read(uint8_t* destination, size_t size) override;

 private:
  int fd_ = -1;
  int64_t position_ = 0;
};

}  // namespace quillet

/*
 * Reads a file through a descriptor that the object owns from construction to destruction. The
 * position lives in position_ alone: Seek only records it, and Read passes it to pread and
 * advances it.
 */
#include "tabledata/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillet {

FileStream::FileStream(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A throwing constructor never reaches the destructor, so close is not called on -1.
  if (fd_ < 0) throw std::runtime_error("Cannot open table file " + path + ": " + std::strerror(errno));
}

FileStream::~FileStream() { ::close(fd_); }

int64_t FileStream::Length() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0)
    throw std::runtime_error(std::string("Cannot stat table file: ") + std::strerror(errno));
  return static_cast<int64_t>(info.st_size);
}

void FileStream::Seek(int64_t position) {
  // Positions past the end are accepted; a Read there returns 0.
  if (position < 0) throw std::invalid_argument("Stream position must not be negative");
  position_ = position;
}

size_t FileStream::Read(uint8_t* destination, size_t size) {
  size_t done = 0;
  // pread may deliver less than asked, so the loop goes on until the request is met or the file
  // ends; a short count therefore means end of file.
  while (done < size) {
    const ssize_t got = ::pread(fd_, destination + done, size - done, static_cast<off_t>(position_));
    if (got < 0) {
      // A signal interrupted the call before any data arrived, so the same range is tried again.
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("Cannot read table file: ") + std::strerror(errno));
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    position_ += got;
  }
  return done;
}

}  // namespace quillet

/*
 * Reads whole files into memory and replaces files by way of a temporary and a rename, using POSIX
 * descriptors. The text and byte readers share one template that differs only in the container it
 * fills. The writer goes through open, write, optional sync, close, the caller's hook and rename
 * in that order, so the target name is touched only by the last step. A small owner class closes
 * the descriptors when an exception cuts a step short.
 */
#include "engine/core/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

// The callers pass errno as an argument, so it is read before anything here can change it. A zero
// becomes EIO, so the exception never carries a code that means success.
[[noreturn]] void Fail(const char* what, const fs::path& file, int error) {
  throw fs::filesystem_error(what, file, std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

// Sole owner of a descriptor. Copying is barred because two owners would close the same number
// twice, and by then it may belong to another open file.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now, so that the error of the close is seen; 0 or errno.
  int Close() {
    const int fd = fd_;
    // Given up before the close, so the destructor does not close the number again, even when this
    // close reports an error.
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

template <typename Bytes>
Bytes ReadWhole(const fs::path& file) {
  Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) Fail("cannot read", file, errno);
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0) Fail("cannot read", file, errno);
  if (S_ISDIR(st.st_mode)) Fail("cannot read", file, EISDIR);
  Bytes bytes;
  // The size is a hint: a file that grows or shrinks meanwhile is read to its end all the same.
  bytes.resize(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 64 * 1024);
  size_t size = 0;
  for (;;) {
    // Keeps room for at least one byte, since a read of zero bytes returns 0 and would pass for
    // the end of the file. A steady 100-byte file gets a 101-byte buffer: one read takes 100, the
    // next finds the end, and nothing has to grow.
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(in.Get(), bytes.data() + size, bytes.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", file, errno);
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  bytes.resize(size);
  return bytes;
}

void WriteAll(int fd, const char* data, size_t size, const fs::path& file) {
  // A write may take only part of the data: if 4 of 10 bytes go out, the next round offers the
  // remaining 6.
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", file, errno);
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
}

// Best effort: the new content is in place already, and a folder that cannot be synced (some
// file systems refuse it) only weakens how long the rename lasts after a power cut.
void SyncFolder(const fs::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder.
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());
}

}  // namespace

std::string ReadFileText(const fs::path& file) { return ReadWhole<std::string>(file); }

std::vector<uint8_t> ReadFileBytes(const fs::path& file) { return ReadWhole<std::vector<uint8_t>>(file); }

fs::path AtomicWriteTemporary(const fs::path& file) {
  fs::path temporary = file;
  // Appends to the full name, so a.txt becomes a.txt.new. Staying in the same folder matters
  // because rename does not work across file systems.
  temporary += ".new";
  return temporary;
}

void WriteFileAtomic(const fs::path& file, std::string_view bytes, const AtomicWriteOptions& options) {
  const bool synced = options.durability == Durability::Synced;
  const fs::path temporary = AtomicWriteTemporary(file);
  try {
    Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.Get() < 0) Fail("cannot write", temporary, errno);
    WriteAll(out.Get(), bytes.data(), bytes.size(), temporary);
    if (synced && ::fsync(out.Get()) != 0) Fail("cannot write", temporary, errno);
    // Closed by hand before the rename, because some file systems report a failed write only at
    // this point.
    if (int error = out.Close()) Fail("cannot write", temporary, error);
    if (options.beforeRename) options.beforeRename(temporary);
    if (::rename(temporary.c_str(), file.c_str()) != 0) Fail("cannot rename", temporary, errno);
  } catch (...) {
    // The overload with an error code does not throw, so a failed removal cannot take the place of
    // the error being passed on.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
  if (synced) SyncFolder(file.parent_path());
}

void WriteFileAtomic(const fs::path& file, std::span<const uint8_t> bytes) {
  WriteFileAtomic(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace engine

#include "Package/PackageFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Crypto/RC4.h"
#include "Package/PackageError.h"
#include "engine/core/WorkerPool.h"
#include "engine/crypto/Digest.h"

namespace Wrenfel::Package {

namespace {

// Large packages are read in pieces: the calling thread reads and digests piece k while a job
// on the engine's worker pool deciphers the pieces before it, so the MD5 pass and the RC4 pass run side by
// side. The digest must see the stored bytes, so deciphering never overtakes it. Small packages
// (the usual locale package) are not worth the hand-over.
constexpr size_t kPiece = 1 << 20;
constexpr size_t kPipelineThreshold = 4 * kPiece;

struct Fd {
  explicit Fd(int fd) : fd(fd) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

[[noreturn]] void FailRead(const std::filesystem::path& file, const std::string& what) {
  throw PackageError("PackageLoader read " + file.string() + " failed: " + what);
}

// Reads exactly size bytes at the current position; false at an early end of file.
bool ReadFull(int fd, uint8_t* out, size_t size, const std::filesystem::path& file) {
  while (size > 0) {
    const ssize_t got = ::read(fd, out, size);
    if (got < 0) {
      if (errno == EINTR) continue;
      FailRead(file, std::strerror(errno));
    }
    if (got == 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

PackageBuffer AllocatePackageBuffer(size_t size) {
  constexpr size_t kHugePage = 2 << 20;
  if (size < 2 * kHugePage) {
    auto* bytes = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (!bytes) throw std::bad_alloc();
    return PackageBuffer(bytes);
  }
  const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
  auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded));
  if (!bytes) throw std::bad_alloc();
  ::madvise(bytes, rounded, MADV_HUGEPAGE);  // a hint; without huge pages it changes nothing
  return PackageBuffer(bytes);
}

void DecipherPackage(std::span<uint8_t> bytes, std::span<const uint8_t> key) {
  Crypto::RC4(key).XORKeyStreamInPlace(bytes);
}

PackageBytes ReadPackageFile(const std::filesystem::path& file, std::span<const uint8_t> key, bool digest) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer, before the type check can refuse it.
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.fd < 0) FailRead(file, std::strerror(errno));
  struct stat st;
  if (::fstat(fd.fd, &st) != 0) FailRead(file, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) FailRead(file, "not a regular file");

  PackageBytes out;
  out.size = static_cast<size_t>(st.st_size);
  try {
    out.bytes = AllocatePackageBuffer(out.size);
  } catch (const std::bad_alloc&) {
    FailRead(file, "not enough memory for " + std::to_string(out.size) + " bytes");
  }
  uint8_t* const data = out.bytes.get();
  Crypto::RC4 cipher(key);
  engine::crypto::Digester md5(engine::crypto::DigestKind::Md5);

  if (out.size < kPipelineThreshold) {
    if (!ReadFull(fd.fd, data, out.size, file)) FailRead(file, "the file got shorter while it was read");
    if (digest) md5.Update(data, out.size);
    cipher.XORKeyStreamInPlace(std::span<uint8_t>(data, out.size));
  } else {
    // Bytes read and digested so far: the job may decipher up to here. kAbort stops it.
    constexpr size_t kAbort = SIZE_MAX;
    std::atomic<size_t> ready{0};
    // Shared: the job still signals through it after the reader may have seen the end.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    engine::WorkerPool::Post([&, ended] {
      size_t done = 0;
      while (done < out.size) {
        ready.wait(done, std::memory_order_acquire);
        const size_t upTo = ready.load(std::memory_order_acquire);
        if (upTo == kAbort) break;
        cipher.XORKeyStreamInPlace(std::span<uint8_t>(data + done, upTo - done));
        done = upTo;
      }
      ended->store(true, std::memory_order_release);
      ended->notify_one();
    });
    // The job works on this frame's locals: it must have ended before they go.
    auto join = [&] { ended->wait(false, std::memory_order_acquire); };
    auto halt = [&] {
      ready.store(kAbort, std::memory_order_release);
      ready.notify_one();
      join();
    };
    try {
      for (size_t at = 0; at < out.size;) {
        const size_t piece = std::min(kPiece, out.size - at);
        if (!ReadFull(fd.fd, data + at, piece, file))
          FailRead(file, "the file got shorter while it was read");
        if (digest) md5.Update(data + at, piece);
        at += piece;
        ready.store(at, std::memory_order_release);
        ready.notify_one();
      }
    } catch (...) {
      halt();
      throw;
    }
    join();
  }

  if (digest) out.md5 = md5.FinishHex();
  return out;
}

}  // namespace Wrenfel::Package

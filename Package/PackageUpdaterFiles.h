#pragma once
// The file operations of the package update, kept in one place so that every change the update
// makes to the data folder goes through one seam: tests make any of them fail (a full disk, a
// rename that is refused) or stop the process at a chosen one. Internal to the store.
//
// Each operation throws std::filesystem::filesystem_error naming the file.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/WorkerPool.h"
#include "engine/crypto/Digest.h"

namespace Wrenfel::Package {

namespace detail {

enum class UpdaterFileOp { Write, Rename, Link, Remove };

// Called before each operation with its kind and the file it changes (for a rename, the file it
// moves); an error it returns makes the operation fail with that error.
using UpdaterFileFault = std::function<std::error_code(UpdaterFileOp op, const std::filesystem::path& file)>;
// Tests only; an empty function removes the hook.
void SetUpdaterFileFault(UpdaterFileFault fault);

// Moves from over to, replacing an existing to in one step (POSIX rename).
void UpdaterRename(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes keep a second name of file's present content (a hard link; a copy where the file system
// refuses links); a keep left from before is replaced.
void UpdaterKeep(const std::filesystem::path& file, const std::filesystem::path& keep);
// Removes a file; false when there was none.
bool UpdaterRemove(const std::filesystem::path& file);
// Writes the whole file through a new file beside it that is renamed into place, so the file
// holds either its old or its new content at every moment.
void UpdaterWriteFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace detail

// A package download on its way to its ".tmp" file. Chunks are collected into blocks that the
// engine's worker pool writes and digests with MD5 on the way, each sink's blocks in order (one
// strand per sink): the frame loop only copies bytes, and the finished file's digest is known
// without reading it again. The file is created (or emptied) on the strand with the first chunk of
// an attempt; an attempt that ends without any byte still leaves an empty file.
//
// All members are called on the main thread. A write error on a worker thread fails the next
// Write, or shows in Complete.
class PackageUpdaterSink {
 public:
  // With an expected digest, a finished attempt whose bytes have another MD5 is damaged (Intact).
  explicit PackageUpdaterSink(std::filesystem::path file, std::string expectedDigest = {});
  // Waits for a block being written; the file stays as far as it got.
  ~PackageUpdaterSink();
  PackageUpdaterSink(const PackageUpdaterSink&) = delete;
  PackageUpdaterSink& operator=(const PackageUpdaterSink&) = delete;

  // A new attempt: whatever an earlier one wrote is forgotten.
  void Begin();
  void Write(std::span<const uint8_t> chunk);
  // No more bytes come; the file is flushed and closed, and then Finished turns true.
  void Finish();
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Once Finished: throws the write error, else Digest() is the MD5 of everything written since
  // Begin.
  void Complete();
  // Drops the blocks not written yet and removes the file.
  void Discard();

  // True while the blocks waiting for the writer hold kMaxQueuedBytes or more: the download holds
  // its next chunk until the disk has caught up, so a slow disk never piles a download up in memory.
  bool Backlogged() const { return queued_.load(std::memory_order_acquire) >= kMaxQueuedBytes; }
  static constexpr uint64_t kMaxQueuedBytes = uint64_t{4} << 20;

  const std::filesystem::path& File() const { return file_; }
  // 32 lower-case hex digits, set by Complete.
  const std::string& Digest() const { return digest_; }
  const std::string& ExpectedDigest() const { return expected_; }
  // Once Complete: no digest was expected, or the bytes have it.
  bool Intact() const { return expected_.empty() || digest_ == expected_; }
  uint64_t Size() const { return size_; }

 private:
  void Open();
  void HandOver(bool ending);
  void Stop();
  // On a worker thread: one block, or the end of the file when block is null.
  void WriteBlock(const std::vector<uint8_t>* block);
  void Fail();
  void CloseFile();

  std::filesystem::path file_;
  std::string expected_;
  std::string digest_;
  uint64_t size_ = 0;
  std::vector<uint8_t> pending_;     // main thread: bytes not handed over yet
  std::atomic<uint64_t> queued_{0};  // bytes handed over and not written yet

  std::mutex errorMutex_;
  std::exception_ptr error_;  // guarded by errorMutex_
  std::atomic<bool> failed_{false};
  std::atomic<bool> finished_{false};

  bool opened_ = false;  // main thread: the file of this attempt was asked for
  // Opened, written and closed by the sink's strand; the main thread closes it only once the
  // strand is stopped.
  int fd_ = -1;
  uint64_t written_ = 0;
  engine::crypto::Digester md5_{engine::crypto::DigestKind::Md5};

  // Last: destroyed first, so that no block is written into a sink being torn down.
  engine::WorkerStrand writer_;
};

}  // namespace Wrenfel::Package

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
#include "engine/http/HttpBodySink.h"

namespace Wrenfel::Package {

namespace detail {

enum class UpdaterFileOp { Write, Rename, Link, Remove };

// Called before each operation with its kind and the file it changes (for a rename, the file it
// moves), one call at a time but from the thread that does the operation; an error it returns
// makes the operation fail with that error.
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

// A fixed-size buffer in pages mapped for it alone rather than on the heap: a heap that gets
// megabytes back gives them to the system while it holds its lock, and every thread that frees
// memory of that heap meanwhile waits, the main thread included. Move-only.
class MappedBlock {
 public:
  MappedBlock() = default;
  // Throws std::bad_alloc when the pages cannot be mapped.
  explicit MappedBlock(size_t capacity);
  ~MappedBlock();
  MappedBlock(MappedBlock&& other) noexcept;
  MappedBlock& operator=(MappedBlock&& other) noexcept;
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;

  // Copies as much of bytes as fits; returns how much that was.
  size_t Append(std::span<const uint8_t> bytes);
  void Clear() { size_ = 0; }
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return capacity_; }
  bool Full() const { return size_ == capacity_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace detail

// A package download on its way to its ".tmp" file, fed by the HTTP client's network thread.
// Chunks are collected into blocks that the engine's worker pool writes and digests with MD5 on
// the way, each sink's blocks in order (one strand per sink): no byte of a download passes the
// main thread, and the finished file's digest is known without reading it again. The file is
// created (or emptied) on the strand with the first chunk of an attempt; an attempt that ends
// without any byte still leaves an empty file.
//
// Threads: Begin, Complete, Discard and the results are for the main thread, before an attempt's
// request is sent and after it is done; Take, Full and End come from the network thread in between
// (engine/http/HttpBodySink.h). A write error on a worker thread fails the next Take, or shows in
// Complete.
class PackageUpdaterSink final : public engine::HttpBodySink {
 public:
  // With an expected digest, a finished attempt whose bytes have another MD5 is damaged (Intact).
  explicit PackageUpdaterSink(std::filesystem::path file, std::string expectedDigest = {});
  // Waits for a block being written; the file stays as far as it got.
  ~PackageUpdaterSink() override;
  PackageUpdaterSink(const PackageUpdaterSink&) = delete;
  PackageUpdaterSink& operator=(const PackageUpdaterSink&) = delete;

  // A new attempt: whatever an earlier one wrote is forgotten.
  void Begin();
  void Take(std::span<const uint8_t> chunk) override;
  // No more bytes come; the file is flushed and closed, and then Ended turns true.
  void End() override;
  bool Ended() const override { return finished_.load(std::memory_order_acquire); }
  // Once Ended: throws the write error, else Digest() is the MD5 of everything written since
  // Begin.
  void Complete();
  // Drops the blocks not written yet and removes the file.
  void Discard();

  // True while the blocks waiting for the writer hold kMaxQueuedBytes or more: the download holds
  // its next chunk until the disk has caught up, so a slow disk never piles a download up in
  // memory. The writer makes room known (RoomAgain) as it falls below.
  bool Full() const override { return queued_.load(std::memory_order_acquire) >= kMaxQueuedBytes; }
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
  void WriteBlock(const detail::MappedBlock* block);
  void Fail();
  void CloseFile();

  std::filesystem::path file_;
  std::string expected_;
  std::string digest_;
  uint64_t size_ = 0;
  detail::MappedBlock pending_;      // bytes not handed over yet
  std::atomic<uint64_t> queued_{0};  // bytes handed over and not written yet
  std::mutex spareMutex_;
  std::vector<detail::MappedBlock> spare_;  // written blocks, emptied for reuse; under spareMutex_

  std::mutex errorMutex_;
  std::exception_ptr error_;  // guarded by errorMutex_
  std::atomic<bool> failed_{false};
  std::atomic<bool> finished_{false};

  bool opened_ = false;  // the file of this attempt was asked for
  // Opened, written and closed by the sink's strand; the main thread closes it only once the
  // strand is stopped.
  int fd_ = -1;
  uint64_t written_ = 0;
  engine::crypto::Digester md5_{engine::crypto::DigestKind::Md5};

  // Last: destroyed first, so that no block is written into a sink being torn down.
  engine::WorkerStrand writer_;
};

}  // namespace Wrenfel::Package

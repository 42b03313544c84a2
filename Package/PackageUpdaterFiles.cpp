#include "Package/PackageUpdaterFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/core/Files.h"

namespace Wrenfel::Package {

namespace fs = std::filesystem;

namespace detail {

namespace {

UpdaterFileFault& Fault() {
  static UpdaterFileFault fault;
  return fault;
}

void Check(UpdaterFileOp op, const fs::path& file, const char* what) {
  if (!Fault()) return;
  if (std::error_code error = Fault()(op, file)) throw fs::filesystem_error(what, file, error);
}

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

void SetUpdaterFileFault(UpdaterFileFault fault) { Fault() = std::move(fault); }

void UpdaterRename(const fs::path& from, const fs::path& to) {
  Check(UpdaterFileOp::Rename, from, "cannot rename");
  fs::rename(from, to);
}

void UpdaterKeep(const fs::path& file, const fs::path& keep) {
  UpdaterRemove(keep);
  Check(UpdaterFileOp::Link, file, "cannot link");
  if (::link(file.c_str(), keep.c_str()) == 0) return;
  // Some file systems (FAT on a memory card) have no hard links; a copy keeps the content too.
  fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
}

bool UpdaterRemove(const fs::path& file) {
  Check(UpdaterFileOp::Remove, file, "cannot remove");
  return fs::remove(file);
}

void UpdaterWriteFile(const fs::path& file, std::string_view bytes) {
  Check(UpdaterFileOp::Write, engine::AtomicWriteTemporary(file), "cannot write");
  // Unsynced: the manifest is written in the commit frame, right after the downloaded packages
  // were renamed into place, and a sync would make the main thread wait until every one of them
  // is on the disk (a stall of a quarter second for 320 MB here, longer on a phone). A manifest
  // that a power cut takes back is repaired by the next update, which checks every package.
  engine::WriteFileAtomic(file, bytes, {engine::Durability::Unsynced, [](const fs::path& fresh) {
                                          Check(UpdaterFileOp::Rename, fresh, "cannot rename");
                                        }});
}

}  // namespace detail

namespace {
// Bytes handed to a writer at a time: few hand-overs, and writes large enough for any disk.
constexpr size_t kBlock = 1 << 20;
}  // namespace

PackageUpdaterSink::PackageUpdaterSink(fs::path file, std::string expectedDigest)
    : file_(std::move(file)), expected_(std::move(expectedDigest)) {}

PackageUpdaterSink::~PackageUpdaterSink() {
  Stop();
  CloseFile();
}

void PackageUpdaterSink::Begin() {
  Stop();
  CloseFile();
  digest_.clear();
  size_ = 0;
  pending_.clear();
  {
    std::lock_guard lock(errorMutex_);
    error_ = nullptr;
  }
  failed_ = false;
  finished_ = false;
  opened_ = false;
  md5_.Restart();
}

void PackageUpdaterSink::Write(std::span<const uint8_t> chunk) {
  detail::Check(detail::UpdaterFileOp::Write, file_, "cannot write");
  if (failed_.load(std::memory_order_acquire)) {
    std::lock_guard lock(errorMutex_);
    std::rethrow_exception(error_);
  }
  if (!opened_) Open();
  if (pending_.empty()) pending_.reserve(kBlock);
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  size_ += chunk.size();
  if (pending_.size() >= kBlock) HandOver(false);
}

void PackageUpdaterSink::Finish() {
  // An empty body still makes a file, and that write can fail like any other.
  if (!opened_) {
    detail::Check(detail::UpdaterFileOp::Write, file_, "cannot write");
    Open();
  }
  HandOver(true);
}

// The file is created on the sink's strand, before its first block: creating a file is a write to
// the folder, which a loaded disk takes a few hundred microseconds over, and a frame that starts
// sixteen downloads would wait for all of them. A failure shows in the next Write or in Complete.
void PackageUpdaterSink::Open() {
  opened_ = true;
  writer_.Post([this] {
    try {
      fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd_ < 0) throw fs::filesystem_error("cannot write", file_, detail::LastError());
      written_ = 0;
    } catch (...) {
      Fail();
    }
  });
}

void PackageUpdaterSink::HandOver(bool ending) {
  if (!pending_.empty()) {
    queued_.fetch_add(pending_.size(), std::memory_order_acq_rel);
    writer_.Post([this, block = std::make_shared<std::vector<uint8_t>>(std::move(pending_))] {
      WriteBlock(block.get());
      queued_.fetch_sub(block->size(), std::memory_order_acq_rel);
    });
  }
  pending_ = {};
  if (ending) {
    writer_.Post([this] {
      WriteBlock(nullptr);
      finished_.store(true, std::memory_order_release);
    });
  }
}

void PackageUpdaterSink::Complete() {
  Stop();
  std::lock_guard lock(errorMutex_);
  if (error_) std::rethrow_exception(error_);
}

void PackageUpdaterSink::Discard() {
  Stop();
  CloseFile();
  std::error_code ignored;
  fs::remove(file_, ignored);
}

void PackageUpdaterSink::Stop() {
  writer_.Cancel();
  queued_.store(0, std::memory_order_release);  // blocks dropped by the cancel never come off
}

void PackageUpdaterSink::WriteBlock(const std::vector<uint8_t>* block) {
  if (failed_.load(std::memory_order_relaxed)) return;  // the rest of a failed attempt
  try {
    if (block != nullptr) {
      for (size_t done = 0; done < block->size();) {
        ssize_t n = ::write(fd_, block->data() + done, block->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw fs::filesystem_error("cannot write", file_, detail::LastError());
        done += static_cast<size_t>(n);
      }
#ifdef __linux__
      // Start writing the block back now: left to the end, the dirty pages of 16 downloads would
      // all be flushed when the commit renames the files over their packages, stalling that frame.
      ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(block->size()),
                        SYNC_FILE_RANGE_WRITE);
#endif
      written_ += block->size();
      md5_.Update(*block);
      return;
    }
    int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) throw fs::filesystem_error("cannot write", file_, detail::LastError());
    digest_ = md5_.FinishHex();
  } catch (...) {
    Fail();
  }
}

void PackageUpdaterSink::Fail() {
  std::lock_guard lock(errorMutex_);
  error_ = std::current_exception();
  failed_.store(true, std::memory_order_release);
}

void PackageUpdaterSink::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace Wrenfel::Package

#include "Package/PackageUpdaterFiles.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "Utility/Hash.h"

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
  fs::path fresh = file;
  fresh += ".new";
  Check(UpdaterFileOp::Write, fresh, "cannot write");
  std::FILE* out = std::fopen(fresh.c_str(), "wb");
  if (out == nullptr) throw fs::filesystem_error("cannot write", fresh, LastError());
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
  std::error_code error = LastError();
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = LastError();
  }
  try {
    if (!written) throw fs::filesystem_error("cannot write", fresh, error);
    UpdaterRename(fresh, file);
  } catch (...) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    throw;
  }
}

}  // namespace detail

namespace {
// Large enough that the disk sees few big writes while 16 downloads interleave.
constexpr size_t kWriteBuffer = 1 << 20;
}  // namespace

PackageUpdaterSink::PackageUpdaterSink(fs::path file) : file_(std::move(file)), md5_(EVP_MD_CTX_new()) {
  if (md5_ == nullptr) throw std::bad_alloc();
}

PackageUpdaterSink::~PackageUpdaterSink() {
  Close();
  EVP_MD_CTX_free(md5_);
}

void PackageUpdaterSink::Begin() {
  Close();
  digest_.clear();
  size_ = 0;
  if (EVP_DigestInit_ex(md5_, EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5 is not available");
}

void PackageUpdaterSink::Open() {
  std::FILE* out = std::fopen(file_.c_str(), "wb");
  if (out == nullptr) throw fs::filesystem_error("cannot write", file_, detail::LastError());
  std::setvbuf(out, nullptr, _IOFBF, kWriteBuffer);
  out_ = out;
}

void PackageUpdaterSink::Write(std::span<const uint8_t> chunk) {
  detail::Check(detail::UpdaterFileOp::Write, file_, "cannot write");
  if (out_ == nullptr) Open();
  if (std::fwrite(chunk.data(), 1, chunk.size(), out_) != chunk.size())
    throw fs::filesystem_error("cannot write", file_, detail::LastError());
  EVP_DigestUpdate(md5_, chunk.data(), chunk.size());
  size_ += chunk.size();
}

void PackageUpdaterSink::Finish() {
  if (out_ == nullptr) {
    detail::Check(detail::UpdaterFileOp::Write, file_, "cannot write");
    Open();
  }
  // Buffered bytes reach the disk here, so a full disk can first show up now.
  bool flushed = std::fflush(out_) == 0;
  std::error_code error = detail::LastError();
  bool closed = std::fclose(out_) == 0;
  if (flushed && !closed) error = detail::LastError();
  out_ = nullptr;
  if (!flushed || !closed) throw fs::filesystem_error("cannot write", file_, error);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(md5_, digest, &length);
  digest_ = Hash::HexEncode({digest, length});
}

void PackageUpdaterSink::Discard() {
  Close();
  std::error_code ignored;
  fs::remove(file_, ignored);
}

void PackageUpdaterSink::Close() {
  if (out_ != nullptr) std::fclose(out_);
  out_ = nullptr;
}

}  // namespace Wrenfel::Package

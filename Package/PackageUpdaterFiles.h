#pragma once
// The file operations of the package update, kept in one place so that every change the update
// makes to the data folder goes through one seam: tests make any of them fail (a full disk, a
// rename that is refused) or stop the process at a chosen one. Internal to the store.
//
// Each operation throws std::filesystem::filesystem_error naming the file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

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

// A package download on its way to its ".tmp" file: each chunk is written as it arrives and
// digested with MD5 on the way, so the finished file's digest is known without reading it again.
// The file is created (or emptied) with the first chunk of an attempt; an attempt that ends
// without any chunk still leaves an empty file.
class PackageUpdaterSink {
public:
  explicit PackageUpdaterSink(std::filesystem::path file);
  ~PackageUpdaterSink();
  PackageUpdaterSink(const PackageUpdaterSink&) = delete;
  PackageUpdaterSink& operator=(const PackageUpdaterSink&) = delete;

  // A new attempt: whatever an earlier one wrote is forgotten.
  void Begin();
  void Write(std::span<const uint8_t> chunk);
  // Flushes and closes the file; Digest() is then the MD5 of everything written since Begin.
  void Finish();
  // Closes and removes the file.
  void Discard();

  const std::filesystem::path& File() const { return file_; }
  // 32 lower-case hex digits, set by Finish.
  const std::string& Digest() const { return digest_; }
  uint64_t Size() const { return size_; }

private:
  void Open();
  void Close();

  std::filesystem::path file_;
  std::FILE* out_ = nullptr;
  evp_md_ctx_st* md5_ = nullptr;
  std::string digest_;
  uint64_t size_ = 0;
};

}  // namespace Wrenfel::Package

/*
 * Brings bundles from the network, the cache or the shipped folder to an open archive. A
 * BundleFetch downloads into a part file and moves forward only when Poll is called; a file that
 * passes its checks is renamed to its cache name, from where OpenCached reads it. The store keys
 * both running downloads and open archives by digest, so equal content is fetched and opened once
 * while somebody holds it. It keeps weak references only: callers own what they get.
 */
#include "engine/catalog/BundleStore.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/catalog/CatalogFile.h"
#include "engine/catalog/Digest.h"
#include "engine/core/BoundedJson.h"
#include "engine/core/Files.h"
#include "engine/http/HttpRequest.h"

namespace engine {

// Only filesystem errors become a failed Outcome; other exceptions pass through.
Outcome<std::string> ReadWholeFile(const std::filesystem::path& path) {
  try {
    return Outcome<std::string>::Ok(ReadFileText(path));
  } catch (const std::filesystem::filesystem_error&) {
    return Outcome<std::string>::Fail("cannot read " + path.string());
  }
}

Outcome<void> WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, the write below is what
  // reports it.
  std::filesystem::create_directories(path.parent_path(), ec);
  try {
    WriteFileAtomic(path, bytes);
  } catch (const std::filesystem::filesystem_error& e) {
    return Outcome<void>::Fail("cannot write " + e.path1().string() + ": " + e.code().message());
  }
  return Outcome<void>::Ok();
}

// Starts the transfer at once. A part file left by an earlier run is removed first, so that the
// size and digest checked later are those of this transfer alone. The output file and limits are
// set before Send.
BundleFetch::BundleFetch(BundleSizeData data, std::string url, std::filesystem::path partPath,
                         std::filesystem::path finalPath, int timeoutSeconds, int stallSeconds)
    : data_(std::move(data)),
      url_(std::move(url)),
      partPath_(std::move(partPath)),
      finalPath_(std::move(finalPath)) {
  std::error_code ec;
  std::filesystem::create_directories(partPath_.parent_path(), ec);
  std::filesystem::remove(partPath_, ec);
  request_ = std::make_unique<HttpRequest>(HttpRequest::Method::Get, url_);
  request_->SetOutputFile(partPath_);
  // Zero or less leaves the request's own timeout setting alone.
  if (timeoutSeconds > 0) request_->SetTimeout(timeoutSeconds);
  request_->SetLowSpeedLimit(stallSeconds);
  request_->Send();
}

BundleFetch::~BundleFetch() {
  // Destroying a request in flight aborts it; its file goes with it.
  request_.reset();
  // Once done, Poll has already renamed or removed the part file. A retry for the same digest uses
  // the same part path, so a finished fetch that is destroyed late must not delete it.
  if (!done_) {
    std::error_code ec;
    std::filesystem::remove(partPath_, ec);
  }
}

// Not the opposite of Done: a transfer that has ended but has not been polled yet is neither in
// flight nor done.
bool BundleFetch::InFlight() const { return request_ && !request_->IsDone(); }

int64_t BundleFetch::Downloaded() const {
  if (Succeeded()) return data_.size;
  if (!request_) return 0;
  // Capped at the catalog's size, so progress stays within 100% even when too many bytes arrive
  // before the next Poll.
  return std::min<int64_t>(static_cast<int64_t>(request_->DownloadedBytes()), data_.size);
}

void BundleFetch::Poll() {
  if (done_ || !request_) return;
  const std::string what = "bundle " + data_.bundleName + " from " + url_;
  std::error_code ec;
  if (!request_->IsDone()) {
    // More bytes than the catalog says can only be wrong; stop before they fill the disk.
    if (static_cast<int64_t>(request_->DownloadedBytes()) <= data_.size) return;
    request_->Abort();
    done_ = true;
    error_ = "Download of " + what + " does not match the catalog: more than " + std::to_string(data_.size) +
             " bytes";
    std::filesystem::remove(partPath_, ec);
    return;
  }
  // Set before the checks, since each outcome below is final. Succeeded also needs an empty
  // error_, so every failing path has to set one.
  done_ = true;
  const HttpResponse& response = request_->Response();
  if (!response.succeeded) {
    error_ = "Download of " + what + " failed: " + (response.error.empty() ? "no answer" : response.error);
    std::filesystem::remove(partPath_, ec);
    return;
  }
  auto size = std::filesystem::file_size(partPath_, ec);
  if (ec) size = 0;  // an empty body leaves no file
  // The size is compared first because it is cheap; the digest needs the whole file read.
  if (static_cast<int64_t>(size) != data_.size) {
    error_ = "Download of " + what + " does not match the catalog: " + std::to_string(size) +
             " bytes, expected " + std::to_string(data_.size);
    std::filesystem::remove(partPath_, ec);
    return;
  }
  auto digest = Sha256HexOfFile(partPath_);
  if (!digest || digest.Value() != data_.sha256) {
    error_ = "Download of " + what + " does not match the catalog: sha256 " +
             (digest ? digest.Value() : digest.Error()) + ", expected " + data_.sha256;
    std::filesystem::remove(partPath_, ec);
    return;
  }
  // Last step on purpose: a file appears under its cache name only after both checks, so a broken
  // transfer cannot pass for a cached bundle.
  std::filesystem::rename(partPath_, finalPath_, ec);
  if (ec) {
    error_ = "Cannot place the download of " + what + ": " + ec.message();
    std::filesystem::remove(partPath_, ec);
  }
}

// Named by digest, so a bundle with changed content gets a new path and never meets the old file.
// Without a folder function the path is relative to the working directory.
std::filesystem::path BundleStore::CachePath(const BundleSizeData& data) const {
  std::filesystem::path root = cacheFolder_ ? cacheFolder_() : std::filesystem::path();
  return root / "bundles" / (data.sha256 + ".bundle");
}

bool BundleStore::IsCached(const BundleSizeData& data) const {
  std::error_code ec;
  auto size = std::filesystem::file_size(CachePath(data), ec);
  // The error code comes first: a missing file makes file_size return an error value, not a size.
  return !ec && static_cast<int64_t>(size) == data.size;
}

// The caller has to keep the returned pointer: the map holds a weak one, and dropping the last
// owner aborts the download. When a running fetch is shared, the url and time limits passed here
// are ignored.
std::shared_ptr<BundleFetch> BundleStore::Fetch(const BundleSizeData& data, const std::string& url,
                                                int timeoutSeconds, int stallSeconds) {
  std::erase_if(fetches_,
                [&](const auto& entry) { return entry.first != data.sha256 && entry.second.expired(); });
  auto& slot = fetches_[data.sha256];
  // A finished fetch is not handed out again, so asking after a failure starts a new attempt.
  if (auto running = slot.lock(); running && !running->Done()) return running;
  auto finalPath = CachePath(data);
  auto partPath = finalPath;
  // In the same folder as the final file, which lets the rename work without copying across file
  // systems.
  partPath += ".part";
  auto fetch = std::make_shared<BundleFetch>(data, url, partPath, finalPath, timeoutSeconds, stallSeconds);
  slot = fetch;
  return fetch;
}

bool BundleStore::AnyFetchInFlight() const {
  for (const auto& [sha, weak] : fetches_)
    if (auto f = weak.lock(); f && f->InFlight()) return true;
  return false;
}

// Common end of both open paths. Unless verified, size and then digest are compared before the
// archive reader sees the bytes. The result is recorded under its digest for later callers, and
// entries whose archives are gone are dropped on the way.
Outcome<std::shared_ptr<const BundleArchive>> BundleStore::Open(const BundleSizeData& data, std::string bytes,
                                                                bool verified, const std::string& where) {
  using Result = Outcome<std::shared_ptr<const BundleArchive>>;
  if (!verified) {
    if (static_cast<int64_t>(bytes.size()) != data.size)
      return Result::Fail("Bundle " + data.bundleName + " at " + where + " does not match the catalog: " +
                          std::to_string(bytes.size()) + " bytes, expected " + std::to_string(data.size));
    std::string digest = Sha256Hex(bytes);
    if (digest != data.sha256)
      return Result::Fail("Bundle " + data.bundleName + " at " + where +
                          " does not match the catalog: sha256 " + digest + ", expected " + data.sha256);
  }
  auto archive = BundleArchive::Open(std::move(bytes));
  if (!archive) return Result::Fail("Bundle " + data.bundleName + " at " + where + ": " + archive.Error());
  std::shared_ptr<const BundleArchive> shared = archive.Value();
  std::erase_if(open_, [](const auto& entry) { return entry.second.expired(); });
  open_[data.sha256] = shared;
  return Result::Ok(std::move(shared));
}

Outcome<std::shared_ptr<const BundleArchive>> BundleStore::OpenCached(const BundleSizeData& data,
                                                                      bool verified) {
  using Result = Outcome<std::shared_ptr<const BundleArchive>>;
  if (auto it = open_.find(data.sha256); it != open_.end())
    if (auto open = it->second.lock()) return Result::Ok(std::move(open));
  // Kept in a variable because CachePath asks for the folder on each call; the file removed below
  // must be the one that was read.
  auto path = CachePath(data);
  auto bytes = ReadWholeFile(path);
  if (!bytes) return Result::Fail("Bundle " + data.bundleName + ": " + bytes.Error());
  auto opened = Open(data, std::move(bytes).Value(), verified, path.string());
  // Covers a file that matches the catalog but does not open as an archive, too. A file that could
  // not be read returned earlier and is left in place.
  if (!opened) {
    // A cached copy that no longer matches is of no use; the next download replaces it.
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  return opened;
}

Outcome<std::shared_ptr<const BundleArchive>> BundleStore::OpenLocal(
    const BundleSizeData& data, const std::filesystem::path& shippedFolder, const std::string& relativePath) {
  using Result = Outcome<std::shared_ptr<const BundleArchive>>;
  if (auto it = open_.find(data.sha256); it != open_.end())
    if (auto open = it->second.lock()) return Result::Ok(std::move(open));
  // Checked when the catalog was read, and again here: the identifier hook may have rewritten it.
  if (!IsLocalBundlePath(relativePath))
    return Result::Fail("Bundle " + data.bundleName + ": the local path " + EchoText(relativePath) +
                        " is not a relative path below the shipped folder");
  // Joining an absolute path would discard shippedFolder, so the check above has to come first.
  auto path = shippedFolder / relativePath;
  auto bytes = ReadWholeFile(path);
  if (!bytes) return Result::Fail("Bundle " + data.bundleName + ": " + bytes.Error());
  // Shipped files are checked on each real open, and unlike cached ones they are not deleted on
  // failure.
  return Open(data, std::move(bytes).Value(), false, path.string());
}

std::shared_ptr<const BundleArchive> BundleStore::FindOpen(const std::string& sha256) const {
  auto it = open_.find(sha256);
  return it == open_.end() ? nullptr : it->second.lock();
}

// Forgets, but does not close: archives and downloads held elsewhere live on, and later calls no
// longer find them.
void BundleStore::Reset() {
  fetches_.clear();
  open_.clear();
}

}  // namespace engine

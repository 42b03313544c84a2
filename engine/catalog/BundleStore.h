#pragma once
// Internal to the catalog: where bundles come from and how they are checked.
//
// Remote bundles are cached as "<cache>/bundles/<sha256>.bundle". A download is written to
// "<sha256>.bundle.part", checked against the size and digest of the signed catalog, and only
// then renamed to its cache name; a cached file is checked again when it is opened, and deleted
// when it no longer matches. Local bundles are read below the shipped folder and checked the same
// way. Opened archives are shared while anything holds them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/catalog/BundleArchive.h"
#include "engine/catalog/Location.h"
#include "engine/core/Outcome.h"

namespace engine {

class HttpRequest;

// The catalog's results over engine/core/Files.h: the whole file, and the atomic write (the folder
// is made when missing).
Outcome<std::string> ReadWholeFile(const std::filesystem::path& path);
Outcome<void> WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// One bundle download into the cache; shared by every operation that needs that bundle.
class BundleFetch {
 public:
  BundleFetch(BundleSizeData data, std::string url, std::filesystem::path partPath,
              std::filesystem::path finalPath, int timeoutSeconds, int stallSeconds);
  ~BundleFetch();

  // Checks the transfer; once it has ended, checks and places the file. Idempotent.
  void Poll();
  bool Done() const { return done_; }
  bool Succeeded() const { return done_ && error_.empty(); }
  const std::string& Error() const { return error_; }
  int64_t Size() const { return data_.size; }
  int64_t Downloaded() const;
  bool InFlight() const;

 private:
  BundleSizeData data_;
  std::string url_;
  std::filesystem::path partPath_, finalPath_;
  std::unique_ptr<HttpRequest> request_;
  bool done_ = false;
  std::string error_;
};

class BundleStore {
 public:
  // Asked on each use: the folder follows the settings of the moment.
  void SetCacheFolder(std::function<std::filesystem::path()> folder) { cacheFolder_ = std::move(folder); }
  std::filesystem::path CachePath(const BundleSizeData& data) const;
  // In the cache with the right size (the digest is checked when it is opened).
  bool IsCached(const BundleSizeData& data) const;

  // The running download of that bundle, or a new one.
  std::shared_ptr<BundleFetch> Fetch(const BundleSizeData& data, const std::string& url, int timeoutSeconds,
                                     int stallSeconds);
  bool AnyFetchInFlight() const;

  // verified: the file was checked a moment ago by its download.
  Outcome<std::shared_ptr<const BundleArchive>> OpenCached(const BundleSizeData& data, bool verified);
  Outcome<std::shared_ptr<const BundleArchive>> OpenLocal(const BundleSizeData& data,
                                                          const std::filesystem::path& shippedFolder,
                                                          const std::string& relativePath);

  // An archive of that digest that is open now, or null.
  std::shared_ptr<const BundleArchive> FindOpen(const std::string& sha256) const;

  void Reset();

 private:
  Outcome<std::shared_ptr<const BundleArchive>> Open(const BundleSizeData& data, std::string bytes,
                                                     bool verified, const std::string& where);

  std::function<std::filesystem::path()> cacheFolder_;
  std::map<std::string, std::weak_ptr<BundleFetch>> fetches_;
  std::map<std::string, std::weak_ptr<const BundleArchive>> open_;
};

}  // namespace engine

#pragma once
// Brings the data folder's package set up to date with the package server, all or nothing.
//
//   CoroutineRunner::Instance()->StartTask(PackageUpdater::UpdatePackage([](bool ok) { ... }));
//
// UpdatePackage fetches the remote manifest (only when the server's "Packages.manifest.hash"
// differs from the MD5 of the local "Packages.manifest"), skips the update when the remote set
// was built for another application version or holds an older package version, compares the two
// manifests package by package (new, updated, and local files that are missing or whose MD5 is
// not the listed one), downloads every package that needs it as detached tasks on CoroutineRunner
// (PackageConfig::MaxParallelDownloads at a time, each lane going on with the next package in the
// step in which it ended one), and commits only when all of them arrived intact:
//   - each download is streamed to "Packages/<name>.tmp" and digested as it arrives; an
//     attempt whose MD5 is not the remote manifest's fails and is retried like any other;
//   - the commit moves every ".tmp" over its package with an atomic rename, removes the packages
//     the remote manifest no longer lists and stores the remote manifest text through a new file
//     renamed into place. A step that fails undoes the ones before it, so the old set and its
//     manifest stay in force. These file steps run as one job on the engine's worker pool, which
//     the update waits for frame by frame, so a large set does not stall a frame;
//   - at the job's end the loader's manifest in force is replaced, the replaced and removed
//     packages are dropped from its cache and PackageConfig::Version becomes the remote version
//     (also when the task was stopped meanwhile: PackageCommitJob); then the progress reaches 1
//     and the version is announced. A package read during the job sees one whole set.
// The callback gets true after a commit (also when nothing had to be downloaded) or a skip by the
// version rules, false otherwise; it is called exactly once, also when an error ends the update.
// A process that dies at any moment leaves either the old or the new file under each package
// name, and a journal of the commit that the next start carries to its end before it reads a
// package (PackageUpdaterCommit.h), so every start reads one whole set.
//
// Preconditions: a manifest in force (PackageExtractor::ExtractPackage sets it), a loaded locale
// for the tips texts, and the update base addresses in PackageConfig::UpdateUrl. Main thread
// only; one update at a time, never beside an extraction, and UpdateUrl must not change while it
// runs. Nothing here guards against that.
//
// The loading screen follows through PackageNotify: the version, the tips "CheckPackageUpdate",
// "UpdatePackage", "DownloadFileFail" (each failed attempt) and "GetPackageManifestFail",
// progress 0.2, up by 0.8 / count per finished download, then 1, and each corrupted local file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Package/PackageManifest.h"
#include "engine/core/Task.h"
#include "engine/http/HttpResponse.h"

namespace Wrenfel::Package {

class PackageUpdaterSink;

class PackageUpdater {
 public:
  // The extension of a package download until its commit.
  static constexpr std::string_view kTempExtension = ".tmp";
  // Whole seconds one download attempt may take.
  static constexpr int kDownloadTimeoutSeconds = 15;
  // The largest manifest digest file and manifest a download takes.
  static constexpr uint64_t kMaxDigestBytes = 64;
  static constexpr uint64_t kMaxManifestBytes = uint64_t{1} << 20;

  static engine::Task<> UpdatePackage(std::function<void(bool)> updateSuccess);

 private:
  friend struct PackageUpdaterTestPeer;

  using ReportDownload = std::function<void(engine::HttpResponse&)>;
  // The manifest and its text; no text when it is the local manifest read again.
  using ReportManifest = std::function<void(PackageManifest, std::optional<std::string>)>;
  // After a commit: the remote manifest, its text (when one was downloaded) and the packages
  // that were downloaded. Without values after a failure.
  using ReportUpdate = std::function<void(std::optional<PackageManifest>, std::optional<std::string>,
                                          std::optional<std::vector<std::string>>)>;

  // The download layer. With a sink, the body of a successful answer goes there as it arrives
  // instead of into the response (on the HTTP client's network thread; the request keeps the
  // sink alive while its transfer runs).
  //
  // One address, attempted PackageConfig::DownloadRetryCount times (at least once) with a
  // one-frame pause between attempts. Reports once on success, never on failure.
  // A body over maxBytes fails the attempt.
  static engine::Task<> DownloadWithRetry(std::string url, ReportDownload reportDownload,
                                          std::shared_ptr<PackageUpdaterSink> sink, uint64_t maxBytes);
  // A path relative to the update bases, tried against each base in order until one delivers.
  static engine::Task<> DownloadFile(std::string filePath, ReportDownload reportDownload, uint64_t maxBytes,
                                     std::shared_ptr<PackageUpdaterSink> sink = nullptr);
  // One package file into packageTemp; reports exactly once, true when the file was stored and
  // its MD5 is expectedHash.
  static engine::Task<> DownloadPackage(std::string packagePath, std::string packageTemp,
                                        std::string expectedHash, std::function<void(bool)> reportSuccess);
  // The remote manifest, or the local one when the digests match; no report when neither the
  // digest nor the manifest could be fetched or the manifest text does not map.
  static engine::Task<> DownloadPackageManifest(ReportManifest reportManifest);

  // The packages of remote to download, in its order: those local does not list, those whose
  // digest changed, and those whose file in packageRoot is missing or has another MD5 than
  // listed (each logged; a damaged file is also announced).
  static std::vector<std::string> ComparePackages(const PackageManifest& local, const PackageManifest& remote,
                                                  const std::filesystem::path& packageRoot);
  // The package file names local lists and remote does not, in local's order; names that are no
  // package file names are logged and left out.
  static std::vector<std::string> RemovedPackages(const PackageManifest& local,
                                                  const PackageManifest& remote);

  // The comparison, the downloads and the commit; no report when the version rules skip.
  static engine::Task<> UpdatePackage(PackageManifest localPackageManifest, ReportUpdate reportManifest);

  // kDownloadTimeoutSeconds; tests shorten it to exercise time-outs quickly.
  static int downloadTimeoutSeconds_;
};

}  // namespace Wrenfel::Package

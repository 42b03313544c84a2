#pragma once
// The process-wide settings of the data package store, and the salted path hashing on which
// every name in the store rests.
//
// The settings hold their initial values from the process start until PackageConfigBuilder
// fills them for this build (the launcher's first step). They are plain fields, read and written
// on the main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Wrenfel::Package {

class PackageConfig {
 public:
  // Folder of the package files below the data folder, the shipped folder and each update base.
  static constexpr std::string_view PackagePath = "Packages";
  // Marker file in the data folder while a full extraction runs.
  static constexpr std::string_view PackageLock = "Packages.lock";
  // The manifest file.
  static constexpr std::string_view PackageManifest = "Packages.manifest";
  static constexpr int32_t kDefaultMaxParallelDownloads = 16;
  static constexpr uint64_t kDefaultMaxPackageBytes = uint64_t{256} << 20;

  // Read by nobody in the store; kept for the game modules' build scripts.
  static std::string PreBuildCommand;
  // The package (data) version in force: "0.0.0" until the builder runs, then the application
  // version + ".1", then the committed manifest's version after each update.
  static std::string Version;
  // The distribution channel ("GooglePlay").
  static std::string AppStore;
  // The game's API base (read by the game modules only).
  static std::string ApiUrl;
  // Update base addresses, tried in order by the downloads.
  static std::vector<std::string> UpdateUrl;
  // Attempts per update base address.
  static int32_t DownloadRetryCount;
  // The largest entry a read unpacks, in bytes: a larger one fails with a PackageError before any
  // buffer is made for it, so a small damaged or hostile package cannot claim gigabytes.
  static uint64_t MaxEntrySize;
  static constexpr uint64_t kDefaultMaxEntrySize = uint64_t{256} << 20;
  // Package downloads of one update in flight at the same time; the rest wait for a free one.
  static int32_t MaxParallelDownloads;
  // The largest package file a download takes; a larger one fails the attempt.
  static uint64_t MaxPackageBytes;
  // True: the packages live in the writable data folder; false: they are read in place from
  // the shipped folder. The loader reads it once, at its first use.
  static bool EnablePackageMode;
  // 32 lower-case hex digits; empty until the builder runs, and then HashPath changes nothing.
  static std::string HashSalt;
  // Script search paths and the remote content base (read by the game modules and the content
  // catalog only).
  static std::vector<std::string> SearchPathList;
  static std::string RemoteLoadPath;

  // The hashed form of a logical path: the SHA-1 of the path (back-slashes made "/") followed
  // directly by HashSalt, as 40 lower-case hex digits; with split, "/" after the first and the
  // third digit (42 characters). With no salt the path comes back unchanged.
  static std::string HashPath(std::string_view path, bool split);
  // The RC4 key text of a package file: HashPath(packagePath, true).
  static std::string PackagePassword(std::string_view packagePath);
  // The MD5 of the file's bytes as 32 lower-case hex digits; a missing file throws
  // std::filesystem::filesystem_error.
  static std::string FileHash(const std::string& fileName);

  // Every setting back to its initial value (engine::testing::ResetEngine calls this).
  static void ResetForTests();
};

}  // namespace Wrenfel::Package

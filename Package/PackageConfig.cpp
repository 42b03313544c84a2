/*
 * Holds the store's settings as static fields and derives path hashes and package key texts from
 * them. The hashing reads the current salt at each call, so the same path gives another result
 * once the salt changes. The initial values stand twice, in the definitions and in the reset, and
 * must be kept equal.
 */
#include "Package/PackageConfig.h"

#include "Package/PathHash.h"
#include "Utility/Hash.h"
#include "engine/core/ProcessState.h"

namespace Wrenfel::Package {

std::string PackageConfig::PreBuildCommand;
std::string PackageConfig::Version = "0.0.0";
std::string PackageConfig::AppStore;
std::string PackageConfig::ApiUrl;
std::vector<std::string> PackageConfig::UpdateUrl;
int32_t PackageConfig::DownloadRetryCount = 0;
uint64_t PackageConfig::MaxEntrySize = PackageConfig::kDefaultMaxEntrySize;
int32_t PackageConfig::MaxParallelDownloads = PackageConfig::kDefaultMaxParallelDownloads;
uint64_t PackageConfig::MaxPackageBytes = PackageConfig::kDefaultMaxPackageBytes;
bool PackageConfig::EnablePackageMode = false;
std::string PackageConfig::HashSalt;
std::vector<std::string> PackageConfig::SearchPathList;
std::string PackageConfig::RemoteLoadPath;

std::string PackageConfig::HashPath(std::string_view path, bool split) {
  // With split and a salt set, a digest starting "abcdef" comes back starting "a/bc/def".
  return detail::HashPath(path, HashSalt, split);
}

std::string PackageConfig::PackagePassword(std::string_view packagePath) {
  // The slashes of the split form are part of the key text, so switching to the unsplit form would
  // yield a different key.
  return HashPath(packagePath, true);
}

std::string PackageConfig::FileHash(const std::string& fileName) { return Hash::FileMD5(fileName); }

// A new setting needs a line here too, or its value carries over from one test to the next.
void PackageConfig::ResetForTests() {
  PreBuildCommand.clear();
  Version = "0.0.0";
  AppStore.clear();
  ApiUrl.clear();
  UpdateUrl.clear();
  DownloadRetryCount = 0;
  MaxEntrySize = kDefaultMaxEntrySize;
  MaxParallelDownloads = kDefaultMaxParallelDownloads;
  MaxPackageBytes = kDefaultMaxPackageBytes;
  EnablePackageMode = false;
  HashSalt.clear();
  SearchPathList.clear();
  RemoteLoadPath.clear();
}

namespace {
const engine::ProcessState::Holder holder{"Wrenfel::Package::PackageConfig",
                                          engine::ProcessState::Stage::System, &PackageConfig::ResetForTests};
}  // namespace

}  // namespace Wrenfel::Package

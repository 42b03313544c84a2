#pragma once
// The content build of the package store: from logical data files, an application version, a
// package version and the salt prefix, the shipped layout
//
//   Packages.manifest          JSON: AppVersion, Version, PackageHash (package name -> MD5)
//   Packages.manifest.hash     the 32 hex digits of the manifest's MD5, nothing else
//   Packages/<40 hex digits>   one RC4-enciphered zip per first digit of the split path hash
//
// written so that the same input always gives the same bytes (entries sorted by name, one fixed
// time stamp, fixed attributes). Used by the wrenfel-pack tool and by tests that build fixtures
// in code. Bad input (an empty or malformed version, a salt prefix that is not 9 ASCII
// characters, two logical paths that hash to one entry, an unreadable file) throws PackError
// with a message that says what to fix.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Package/PackageManifest.h"

namespace Wrenfel::Pack {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PackOptions {
  std::string appVersion;  // 2 to 4 dot-separated numbers: the app version that reads the set
  std::string version;     // the package (data) version, same form
  std::string saltPrefix;  // 9 ASCII characters, the reading app's build setting
};

// One logical data file given in memory.
struct PackFile {
  std::string logicalPath;  // "Locales/en.json"
  std::string bytes;
};

// Called now and then while packing: files done, files in all, and what is being done.
using PackProgress = std::function<void(size_t done, size_t total, std::string_view what)>;

struct PackSummary {
  Package::PackageManifest manifest;
  std::string manifestText;
  std::string manifestHash;
  size_t fileCount = 0;
};

// Writes the layout into outputFolder (created when missing). Package files in its "Packages"
// folder that the new manifest does not list are removed, so the folder is exactly the set.
PackSummary WriteLayout(const std::vector<PackFile>& files, const PackOptions& options,
                        const std::filesystem::path& outputFolder, const PackProgress& progress = {});

// The same for every regular file below inputFolder; a file's logical path is its path relative
// to inputFolder with "/" between the parts. Files are read one package at a time.
PackSummary PackFolder(const std::filesystem::path& inputFolder, const PackOptions& options,
                       const std::filesystem::path& outputFolder, const PackProgress& progress = {});

// Building blocks for tests that need hand-made or damaged packages.
// A zip archive of (entry name, bytes), entries sorted, deflated, with the fixed time stamp.
std::vector<uint8_t> BuildArchive(std::vector<std::pair<std::string, std::string>> entries);
// The RC4 key text of a package file under a salt, and the bytes enciphered (or deciphered) with it.
std::vector<uint8_t> EncipherPackage(std::vector<uint8_t> bytes, std::string_view packageFileName,
                                     std::string_view salt);
// The salt of these options (validated as WriteLayout does).
std::string SaltOf(const PackOptions& options);

}  // namespace Wrenfel::Pack

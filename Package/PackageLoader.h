#pragma once
// Reads any data file of the game by its logical path ("Locales/en.json") out of the package
// files.
//
// A logical path p lives in the package file HashPath(h[0], false) and in its entry h[2..41],
// where h = HashPath(p, true). A package is opened at the first read that needs it (digest check
// against the manifest in force, decipher, zip parse) and then served from memory, even when the
// file on disk changes, until Reset drops it.
//
// The package folder is fixed at the loader's first use: the data folder + "/Packages" when
// PackageConfig::EnablePackageMode is set at that moment, else the shipped folder + "/Packages".
// Main thread only. The first open of a package that an update's running commit replaces or
// removes waits for the commit and reads the new set (PackageCommitJob).
//
// Outcomes of a read: the data; null for a file that is in no package (the package file is
// missing: Error "PackageLoader find <name> failed"; or the entry is); an Error line and null
// when no hash salt is set (names hashed without salt would be wrong); PackageError for a
// package that does not decipher to a zip archive or an entry whose data is damaged (nothing is
// cached, the next read tries again).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Package/PackageManifest.h"
#include "Package/TextEncoding.h"

namespace Wrenfel::Package {

class PackageLoader {
 public:
  // The manifest in force; unset until the extraction or the update sets it. While unset,
  // packages open without the digest check. While set, a package whose MD5 is not the listed
  // one (or that is not listed) logs "PackageLoader verify <name> failed" when it opens and is
  // read all the same.
  static std::optional<::Wrenfel::Package::PackageManifest> PackageManifest;

  // The file name (40 hex digits) of the package that holds the logical path; opens nothing.
  static std::string ResolvePackage(std::string_view path);

  static std::optional<std::vector<uint8_t>> ReadAllBytes(std::string_view path);
  // All the bytes as UTF-8 text; a byte-order mark stays as the first character.
  static std::optional<std::string> ReadAllText(std::string_view path);
  static std::optional<std::string> ReadAllText(std::string_view path, TextEncoding encoding);
  // The UTF-8 lines, without a leading byte-order mark (see SplitLines for the line breaks).
  static std::optional<std::vector<std::string>> ReadAllLines(std::string_view path);

  // Closes every cached package.
  static void Reset();
  // Closes the cached package of that file name (40 hex digits, not a logical path), if any.
  static void Reset(std::string_view packageFileName);

  // Back to before the first use: no manifest, no cache, the package folder not chosen yet
  // (engine::testing::ResetEngine calls this).
  static void ResetForTests();
};

}  // namespace Wrenfel::Package

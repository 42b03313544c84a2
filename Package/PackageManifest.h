#pragma once
// The manifest of a package set: which package files exist with the MD5 of each (as stored,
// enciphered), the package version and the application version the set was built for.
//
// On disk it is "Packages.manifest", a UTF-8 JSON object read by member name: "AppVersion" and
// "Version" (strings) and "PackageHash" (an object of package file name -> MD5 string); other
// members are ignored and missing ones stay empty. The order of the "PackageHash" members is
// kept: the extraction copies, and the update compares and downloads, the packages in it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Wrenfel::Package {

struct PackageManifest {
  // The server's digest of "Packages.manifest": exactly 32 lower-case hex digits, no line break.
  static constexpr std::string_view ManifestHashFile = "Packages.manifest.hash";
  // A manifest text larger than this, or with values nested deeper, is refused unread. A real
  // manifest lists sixteen packages at most and nests two levels.
  static constexpr std::size_t MaxBytes = std::size_t{16} << 20;
  static constexpr std::size_t MaxDepth = 32;

  std::string AppVersion;
  std::string Version;
  // Package file name (40 lower-case hex digits) -> MD5 of the stored file (32 lower-case hex
  // digits), in the order of the file. A name given twice keeps its first place and its last
  // value, as the JSON object reader does.
  std::vector<std::pair<std::string, std::string>> PackageHash;

  // The listed MD5 of the package file, or null when the manifest does not list it. A walk of
  // the list: code that looks up many names uses an index.
  const std::string* FindHash(std::string_view packageFileName) const;

  // Package file name -> the listed MD5, the first entry of a name given twice, as FindHash
  // finds it. It points into the manifest, which must stay as it is while the index is used.
  // An open-addressed table of each name's hash and place: a look-up mostly touches one slot and
  // the one name it compares, which matters for sets of 100,000.
  class HashIndex {
   public:
    explicit HashIndex(const std::vector<std::pair<std::string, std::string>>& entries);
    const std::string* Find(std::string_view packageFileName) const;
    // Some name is listed more than once.
    bool HasRepeats() const { return repeats_; }

   private:
    struct Slot {
      std::uint32_t hash = 0;   // the upper half of the name's hash
      std::uint32_t entry = 0;  // 1 + the entry's place; 0: empty
    };
    const std::vector<std::pair<std::string, std::string>>* entries_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    bool repeats_ = false;
  };
  HashIndex IndexHashes() const;
  static const std::string* Find(const HashIndex& index, std::string_view packageFileName);

  // Reads a manifest text, in time linear in its length. Throws PackageError when the text is
  // larger or nested deeper than the limits above, or not a JSON object, or when
  // "AppVersion", "Version" or a "PackageHash" value is not a string (null counts as empty), or
  // "PackageHash" is not an object.
  static PackageManifest Parse(std::string_view json);
  // The manifest text the content build writes: the three members in this order, indented by
  // two blanks per level. A name given twice keeps its first place and its last value. Time
  // linear in the count. Throws when a text is not valid UTF-8.
  std::string Serialize() const;

  // A package file name may become a path only in this form: exactly 40 lower-case hex digits.
  // Anything else could name a file outside the package folder.
  static bool IsPackageFileName(std::string_view name);

  bool operator==(const PackageManifest&) const = default;
};

}  // namespace Wrenfel::Package

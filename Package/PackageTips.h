#pragma once
// Where the package store takes its tips texts from. The store shows the loading screen texts of
// the current locale ("ExtractPackage", "CopyFileFail", ...), but the locale store itself reads
// its files through the package store, so the store does not call it: the locale store installs
// its look-up here once a locale is loaded, and the store asks through this slot.
//
// Until a look-up is installed every key is missing, as it is while no locale is loaded.
#include <optional>
#include <string>
#include <string_view>

namespace Wrenfel::Package {

class PackageTips {
 public:
  // True with the text when the key is present; false with an unset text when it is not.
  using Lookup = bool (*)(std::string_view key, std::optional<std::string>& text);

  // Replaces the look-up; null removes it. Safe from any thread.
  static void SetLookup(Lookup lookup);
  static Lookup GetLookup();

  // The text of the key through the installed look-up.
  static bool TryGet(std::string_view key, std::optional<std::string>& text);
};

}  // namespace Wrenfel::Package

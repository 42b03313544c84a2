#pragma once
// The current culture: how numbers are written when text is formatted for people (log lines,
// localized texts). The engine starts with the invariant culture, which writes "." as the
// decimal point and "," between digit groups, so output does not depend on the device's
// regional settings unless the game chooses a culture. Thread-safe: readers get a snapshot.
#include <memory>
#include <string>

namespace engine {

struct CultureInfo {
  std::string name;  // "" for the invariant culture
  std::string decimalSeparator = ".";
  std::string groupSeparator = ",";
  std::string negativeSign = "-";
  std::string percentSymbol = "%";
};

class Culture {
 public:
  static const CultureInfo& Invariant();

  // The culture in force; the snapshot stays valid even if another thread replaces it.
  static std::shared_ptr<const CultureInfo> Current();
  static void SetCurrent(CultureInfo culture);

  // Back to the invariant culture (engine::testing::ResetEngine calls this).
  static void ResetForTests();
};

}  // namespace engine

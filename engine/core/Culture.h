#pragma once
// The current culture: how numbers are written when text is formatted for people (log lines,
// localized texts). The engine starts with the invariant culture, which writes "." as the
// decimal point and "," between digit groups, so output does not depend on the device's
// regional settings unless the game chooses a culture. Thread-safe: readers get a snapshot.
//
// The currency patterns place the number (n), the symbol ($) and the negative sign (-):
//   positive 0 "$n", 1 "n$", 2 "$ n", 3 "n $"
//   negative 0 "($n)", 1 "-$n", 2 "$-n", 3 "$n-", 4 "(n$)", 5 "-n$", 6 "n-$", 7 "n$-", 8 "-n $",
//            9 "-$ n", 10 "n $-", 11 "$ n-", 12 "$ -n", 13 "n- $", 14 "($ n)", 15 "(n $)", 16 "$- n"
#include <memory>
#include <string>

namespace engine {

struct CultureInfo {
  std::string name;  // "" for the invariant culture
  std::string decimalSeparator = ".";
  std::string groupSeparator = ",";
  std::string negativeSign = "-";
  std::string percentSymbol = "%";
  std::string perMilleSymbol = "\u2030";
  std::string currencySymbol = "\u00a4";  // the generic currency sign
  int currencyPositivePattern = 0;
  int currencyNegativePattern = 0;
  int currencyDecimalDigits = 2;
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

#pragma once
// The locale code of an engine system language: the code whose file the locale store loads.
#include <string>

#include "engine/core/Language.h"

namespace Wrenfel::Locale {

class LocaleCode {
 public:
  // The code of the language ("en", "zh-hans", ...); the empty text for a language without one
  // (every value outside 0 to 41, such as Hindi or an undetected language). Plain Chinese gives
  // "zh-CN"; the launcher asks for Simplified Chinese instead.
  static std::string GetCode(engine::Language language);
};

}  // namespace Wrenfel::Locale

#pragma once
// The one locale the whole process uses: its code ("en", "zh-hans", ...) and its flat dictionary
// from key to text, read from "Locales/<code>.json" inside the data packages.
//
// The store starts empty (no code, no dictionary, not Ready). Each successful load replaces code
// and dictionary together and then raises OnLocalize, inside the load; a failed load logs an
// error line and changes nothing, so once Ready the store stays Ready.
//
// Loading and look-ups run on the main thread. OnLocalize may be subscribed from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Log/Format.h"
#include "Utility/Event.h"

namespace Wrenfel::Locale {

class Localization {
 public:
  // Raised after every successful load, when the new code and texts are already in force.
  static Event<> OnLocalize;

  // A dictionary is loaded.
  static bool Ready();

  // "Locales/" + code + ".json"; an unset code counts as empty.
  static std::string LocaleFile(const std::optional<std::string>& localeCode);

  // The code of the loaded locale; unset until the first successful load.
  static const std::optional<std::string>& LocaleCode();
  // Loads the locale of the code when it differs from the current one (an unset code equals only
  // an unset code); an equal code does nothing. Whether the load worked shows only in
  // LocaleCode() afterwards and in the log.
  static void SetLocaleCode(const std::optional<std::string>& localeCode);
  // Loads the current code's file again, changed or not.
  static void Reload();

  // Ordinal, case-sensitive look-up: true with the text when the key is present; false with an
  // unset text when it is not, or when no locale is loaded yet. A key whose value in the locale
  // file is null is present without a text: true with an unset text.
  static bool TryGet(std::string_view key, std::optional<std::string>& value);
  // The text of the key, or unset.
  static std::optional<std::string> Get(std::string_view key);
  // The text of the key with its placeholders ({0}, {1,-5}, {0:fmt}) filled from args; unset
  // when the key is missing or has no text. A pattern that does not fit the arguments throws the
  // format error.
  template <typename... Args>
  requires(sizeof...(Args) > 0) static std::optional<std::string> Get(std::string_view key,
                                                                      const Args&... args) {
    std::optional<std::string> text;
    if (!TryGet(key, text) || !text) return std::nullopt;
    return Format(*text, args...);
  }
  // The same with the arguments as a list of texts.
  static std::optional<std::string> Get(std::string_view key, const std::vector<std::string>& args);

  // Back to the empty store with no listeners (engine::testing::ResetEngine calls this).
  static void ResetForTests();

 private:
  static bool LoadLocaleFile(const std::optional<std::string>& localeCode);
};

}  // namespace Wrenfel::Locale

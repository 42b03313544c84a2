/*
 * Finds a locale name in the environment and maps it to an engine language: codeset and modifier
 * are cut off, the rest is split at its first separator, special codes are matched, and other
 * codes are looked up in the locale table. ApplySettings leaves the system language alone for an
 * empty result but does set Unknown.
 */
#include "tools/player/SystemLanguage.h"

#include <cstdlib>
#include <string>

#include "Locale/LocaleCode.h"

namespace player {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // Plain ASCII arithmetic, so the result does not depend on the C locale.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<engine::Language> LanguageOfLocaleName(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  const auto split = name.find_first_of("_-");
  const std::string language = Lower(name.substr(0, split));
  // Without a separator split is npos, and npos + 1 wraps to 0: "de" would become its own
  // territory.
  const std::string rest = split == std::string_view::npos ? std::string() : Lower(name.substr(split + 1));

  if (language == "zh") {
    // "zh_Hant_TW" splits at the first separator into "zh" and "hant_tw", hence the prefix test
    // for the script.
    const bool traditional = rest == "tw" || rest == "hk" || rest == "mo" || rest.rfind("hant", 0) == 0;
    return traditional ? engine::Language::ChineseTraditional : engine::Language::Chinese;
  }
  // Codes the locale table spells differently from POSIX.
  if (language == "nb" || language == "nn") return engine::Language::Norwegian;
  if (language == "sr" || language == "bs" || language == "sh") return engine::Language::SerboCroatian;
  if (language == "hi") return engine::Language::Hindi;
  for (int value = 0; value < static_cast<int>(engine::Language::Unknown); ++value) {
    const auto candidate = static_cast<engine::Language>(value);
    if (Wrenfel::Locale::LocaleCode::GetCode(candidate) == language) return candidate;
  }
  return engine::Language::Unknown;
}

std::optional<engine::Language> SystemLanguageFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first non-empty variable decides even when it names no language: LC_ALL=C hides
    // LANG=de_DE.
    if (value != nullptr && *value != '\0') return LanguageOfLocaleName(value);
  }
  return std::nullopt;
}

}  // namespace player

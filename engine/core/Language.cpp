// Names of the engine's system languages.
#include "engine/core/Language.h"

#include <array>
#include <charconv>
#include <cstring>

namespace engine {
namespace {
// The position in this table is the numeric value that the functions below cast to and from
// Language, so the order must match the enum's values: English sits at 10, Unknown at 43.
// Inserting or moving a name shifts the ones after it and changes what a number parses to. The
// array size is written out, so a new name needs the 44 raised as well.
constexpr std::array<const char*, 44> kNames = {"Afrikaans",
                                                "Arabic",
                                                "Basque",
                                                "Belarusian",
                                                "Bulgarian",
                                                "Catalan",
                                                "Chinese",
                                                "Czech",
                                                "Danish",
                                                "Dutch",
                                                "English",
                                                "Estonian",
                                                "Faroese",
                                                "Finnish",
                                                "French",
                                                "German",
                                                "Greek",
                                                "Hebrew",
                                                "Hungarian",
                                                "Icelandic",
                                                "Indonesian",
                                                "Italian",
                                                "Japanese",
                                                "Korean",
                                                "Latvian",
                                                "Lithuanian",
                                                "Norwegian",
                                                "Polish",
                                                "Portuguese",
                                                "Romanian",
                                                "Russian",
                                                "SerboCroatian",
                                                "Slovak",
                                                "Slovenian",
                                                "Spanish",
                                                "Swedish",
                                                "Thai",
                                                "Turkish",
                                                "Ukrainian",
                                                "Vietnamese",
                                                "ChineseSimplified",
                                                "ChineseTraditional",
                                                "Hindi",
                                                "Unknown"};
}  // namespace

// Returns a pointer to a string literal, so the caller neither frees it nor needs to copy it. A
// value outside the table, such as -1 or 44, gives "Unknown", the same text as index 43.
const char* LanguageName(Language language) {
  auto index = static_cast<int>(language);
  return index >= 0 && index < static_cast<int>(kNames.size()) ? kNames[index] : "Unknown";
}

// Accepts an exact, case-sensitive name or the decimal index of one, so "English" and "10" give
// the same language. On failure out is left as it was.
bool ParseLanguage(const char* text, Language& out) {
  if (!text) return false;
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (std::strcmp(text, kNames[i]) == 0) {
      out = static_cast<Language>(i);
      return true;
    }
  // No name matched, so the text is tried as a number.
  int value = 0;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  // The whole text must be consumed: "10x" stops before the end and fails, and empty text gives an
  // error code. std::from_chars takes neither leading spaces nor a plus sign, so " 10" and "+10"
  // fail too.
  if (ec != std::errc() || ptr != end || ptr == text || value < 0 || value >= static_cast<int>(kNames.size()))
    return false;
  out = static_cast<Language>(value);
  return true;
}

}  // namespace engine

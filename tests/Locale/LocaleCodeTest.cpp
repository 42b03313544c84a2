/*
 * Pins down which locale code string belongs to which engine language. One test walks the 42 known
 * pairs and also ties each enumerator to its number; the other feeds values outside that range and
 * expects an empty string. They share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Locale/LocaleCode.h"

namespace Wrenfel::Locale {
namespace {

using engine::Language;

TEST(LocaleCodeTest, EveryLanguageOfTheTableHasItsCode) {
  // Named values, so the table is checked against the engine's numbering as well.
  const std::pair<Language, const char*> table[] = {
      {Language::Afrikaans, "af"},
      {Language::Arabic, "ar"},
      {Language::Basque, "eu"},
      {Language::Belarusian, "be"},
      {Language::Bulgarian, "bg"},
      {Language::Catalan, "ca"},
      {Language::Chinese, "zh-CN"},
      {Language::Czech, "cs"},
      {Language::Danish, "da"},
      {Language::Dutch, "nl"},
      {Language::English, "en"},
      {Language::Estonian, "et"},
      {Language::Faroese, "fo"},
      {Language::Finnish, "fi"},
      {Language::French, "fr"},
      {Language::German, "de"},
      {Language::Greek, "el"},
      {Language::Hebrew, "he"},
      {Language::Hungarian, "hu"},
      {Language::Icelandic, "is"},
      {Language::Indonesian, "id"},
      {Language::Italian, "it"},
      {Language::Japanese, "ja"},
      {Language::Korean, "ko"},
      {Language::Latvian, "lv"},
      {Language::Lithuanian, "lt"},
      {Language::Norwegian, "no"},
      {Language::Polish, "pl"},
      {Language::Portuguese, "pt"},
      {Language::Romanian, "ro"},
      {Language::Russian, "ru"},
      {Language::SerboCroatian, "hr"},
      {Language::Slovak, "sk"},
      {Language::Slovenian, "sl"},
      {Language::Spanish, "es"},
      {Language::Swedish, "sv"},
      {Language::Thai, "th"},
      {Language::Turkish, "tr"},
      {Language::Ukrainian, "uk"},
      {Language::Vietnamese, "vi"},
      {Language::ChineseSimplified, "zh-hans"},
      {Language::ChineseTraditional, "zh-hant"},
  };
  // The loop below runs to a literal 42, so a table of another size must end the test here, before
  // an index can pass its end.
  ASSERT_EQ(std::size(table), 42u);
  for (int value = 0; value < 42; ++value) {
    const auto& [language, code] = table[value];
    SCOPED_TRACE(value);
    // The row index is the expected number: Afrikaans must be 0 and ChineseTraditional 41, so rows
    // cannot be reordered freely.
    EXPECT_EQ(static_cast<int>(language), value);
    EXPECT_EQ(LocaleCode::GetCode(language), code);
  }
}

TEST(LocaleCodeTest, ValuesOutsideTheTableHaveNoCode) {
  // 42 is the first number past the table and -1 the last before it, so both bounds are probed.
  for (int value : {42, 43, 44, -1, -42, 1 << 30}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(LocaleCode::GetCode(static_cast<Language>(value)), "");
  }
  // A named language can lack a code too, so callers must expect an empty string from real
  // enumerators.
  EXPECT_EQ(LocaleCode::GetCode(Language::Hindi), "");
  EXPECT_EQ(LocaleCode::GetCode(Language::Unknown), "");
}

}  // namespace
}  // namespace Wrenfel::Locale

/*
 * Checks how the player picks a language from locale names and from the environment. A table
 * covers single names; a second test sets LC_ALL, LC_MESSAGES and LANG step by step and looks at
 * which one wins. That test changes the process's real environment, so guard objects put the old
 * values back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tools/player/SystemLanguage.h"

namespace {

using engine::Language;

// The table tells two failures apart: "tlh_QO" names a language that has no value of its own and
// gives Unknown, while "C", "POSIX" and an empty name give no language at all. Letter case and a
// hyphen for the underscore make no difference.
TEST(SystemLanguageTest, LocaleNamesGiveTheirLanguage) {
  const struct {
    const char* name;
    std::optional<Language> language;
  } cases[] = {
      {"en_US.UTF-8", Language::English},
      {"de_DE", Language::German},
      {"pt_BR.UTF-8@euro", Language::Portuguese},
      {"fr", Language::French},
      {"zh_CN.UTF-8", Language::Chinese},  // the launcher makes it Simplified Chinese
      {"zh_SG", Language::Chinese},
      {"zh_TW.UTF-8", Language::ChineseTraditional},
      {"zh_HK", Language::ChineseTraditional},
      {"zh-Hant-MO", Language::ChineseTraditional},
      {"nb_NO", Language::Norwegian},
      {"sr_RS@latin", Language::SerboCroatian},
      {"hi_IN", Language::Hindi},
      {"EN_gb", Language::English},
      {"tlh_QO", Language::Unknown},
      {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(player::LanguageOfLocaleName(c.name), c.language) << c.name;
}

// Restores one environment variable at the end of the test.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    // Copied into a string, as the pointer from getenv may not survive a later setenv or unsetenv.
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~SavedVariable() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(SystemLanguageTest, TheEnvironmentIsReadInThePosixOrder) {
  // The guards must come before the first unsetenv, or they would save the cleared state.
  SavedVariable all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
  EXPECT_EQ(player::SystemLanguageFromEnvironment(), std::nullopt);

  ::setenv("LANG", "de_DE.UTF-8", 1);
  // Each variable set from here on outranks those set before it, which stay set.
  EXPECT_EQ(player::SystemLanguageFromEnvironment(), Language::German);
  ::setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
  EXPECT_EQ(player::SystemLanguageFromEnvironment(), Language::Japanese);
  ::setenv("LC_ALL", "", 1);  // set but empty: skipped
  EXPECT_EQ(player::SystemLanguageFromEnvironment(), Language::Japanese);
  ::setenv("LC_ALL", "it_IT", 1);
  EXPECT_EQ(player::SystemLanguageFromEnvironment(), Language::Italian);
}

}  // namespace

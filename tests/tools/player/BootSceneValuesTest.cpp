/*
 * Checks how the player's boot values are read from BootScene.json in the resources folder. A test
 * writes the asset and then calls FromResources, which reads it afresh. Values that are absent or
 * unusable must fall back to those of a default-constructed object, and the unusable ones must
 * also be reported on the console.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/TestSupport.h"
#include "tools/player/BootScene.h"

namespace {

using engine::Language;

class BootSceneValuesTest : public engine::testing::EngineTest {
 protected:
  // The temporary stream closes at the end of the statement, so the text is in the file before it
  // is read.
  void WriteAsset(const std::string& text) { std::ofstream(ResourcesFolder() / "BootScene.json") << text; }
};

TEST_F(BootSceneValuesTest, TheAssetSetsEveryValueByNameOrNumber) {
  // Languages may be names or numbers, even mixed in one list: 40 gives ChineseSimplified and 10
  // gives English.
  WriteAsset(
      R"({"DefaultLanguage": 40, "SupportedLanguageList": ["German", 10], "NextScene": "Scenes/Demo"})");
  const auto values = player::BootSceneValues::FromResources();
  EXPECT_EQ(values.defaultLanguage, Language::ChineseSimplified);
  EXPECT_EQ(values.supportedLanguages, (std::vector<Language>{Language::German, Language::English}));
  EXPECT_EQ(values.nextScene, "Scenes/Demo");
}

TEST_F(BootSceneValuesTest, MissingOrUnreadableValuesKeepTheirDefaults) {
  const player::BootSceneValues defaults;
  const struct {
    const char* asset;  // nullptr: no asset at all
    // One error per bad value: "Elvish" as default, "Elvish" in the list and the empty scene make
    // three. An absent file or member is no error.
    std::size_t errors;
  } cases[] = {
      {nullptr, 0},
      {"{}", 0},
      {R"({"DefaultLanguage": "Elvish", "SupportedLanguageList": ["English", "Elvish"], "NextScene": ""})",
       3},
      {R"({"DefaultLanguage": true, "SupportedLanguageList": "English", "NextScene": 7})", 3},
      {"[]", 1},
  };
  for (const auto& c : cases) {
    // Clears the previous row's asset; removing a file that is not there does no harm.
    std::filesystem::remove(ResourcesFolder() / "BootScene.json");
    if (c.asset) WriteAsset(c.asset);
    engine::testing::ConsoleCapture console;
    const auto values = player::BootSceneValues::FromResources();
    EXPECT_EQ(values.defaultLanguage, defaults.defaultLanguage) << (c.asset ? c.asset : "none");
    EXPECT_EQ(values.supportedLanguages, defaults.supportedLanguages) << (c.asset ? c.asset : "none");
    EXPECT_EQ(values.nextScene, defaults.nextScene) << (c.asset ? c.asset : "none");
    EXPECT_EQ(console.Count(engine::LogType::Error, "BootScene settings"), c.errors)
        << (c.asset ? c.asset : "none");
  }
}

}  // namespace

// Settings of the device that tests and the player set: input, languages and application values.
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Language.h"
#include "engine/core/TestSupport.h"

namespace {

class DeviceTest : public engine::testing::EngineTest {};

// Contrasts Press, which ends by itself after one frame, with Hold, which lasts until Release.
// KeyDown reports only the first frame of either, while Key reports every frame in which the key
// is down.
TEST_F(DeviceTest, APressIsDownForOneFrameAndAHeldKeyUntilReleased) {
  using engine::Input;
  using engine::KeyCode;
  Input::Press(KeyCode::BackQuote);
  EXPECT_FALSE(Input::KeyDown(KeyCode::BackQuote));  // from the next frame on
  engine::Engine::Step();
  EXPECT_TRUE(Input::KeyDown(KeyCode::BackQuote));
  EXPECT_TRUE(Input::Key(KeyCode::BackQuote));
  // No release is needed here: the next frame ends the press.
  engine::Engine::Step();
  EXPECT_FALSE(Input::Key(KeyCode::BackQuote));

  Input::Hold(KeyCode::Escape);
  engine::Engine::Step();
  EXPECT_TRUE(Input::KeyDown(KeyCode::Escape));
  engine::Engine::Step();
  EXPECT_FALSE(Input::KeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::Key(KeyCode::Escape));
  // Release shows at once, without a Step, unlike Press, which waits for the next frame.
  Input::Release(KeyCode::Escape);
  EXPECT_FALSE(Input::Key(KeyCode::Escape));
}

// Pins the numeric values, since a language can also be parsed from its number and a shifted
// enumerator would change what "40" means.
TEST_F(DeviceTest, LanguagesKeepTheEngineNumbering) {
  EXPECT_EQ(static_cast<int>(engine::Language::Chinese), 6);
  EXPECT_EQ(static_cast<int>(engine::Language::English), 10);
  EXPECT_EQ(static_cast<int>(engine::Language::ChineseSimplified), 40);
  EXPECT_EQ(static_cast<int>(engine::Language::ChineseTraditional), 41);
  EXPECT_EQ(static_cast<int>(engine::Language::Unknown), 43);
  // Every value from 0 to 43 must have a name that parses back to the same value, so two languages
  // cannot share a name.
  for (int value = 0; value <= 43; ++value) {
    engine::Language parsed;
    ASSERT_TRUE(engine::ParseLanguage(engine::LanguageName(static_cast<engine::Language>(value)), parsed));
    EXPECT_EQ(static_cast<int>(parsed), value);
  }
  engine::Language parsed;
  EXPECT_TRUE(engine::ParseLanguage("40", parsed));
  EXPECT_EQ(parsed, engine::Language::ChineseSimplified);
  // Refused in turn: empty text, one past the last value, a negative number, a name in the wrong
  // case, and digits followed by other text.
  for (const char* bad : {"", "44", "-1", "english", "10x"})
    EXPECT_FALSE(engine::ParseLanguage(bad, parsed)) << bad;
}

TEST_F(DeviceTest, ApplicationSettingsAreSettableAndResetToTheirDefaults) {
  engine::Application::SetVersion("2.3.4");
  engine::Application::SetSystemLanguage(engine::Language::Japanese);
  engine::Application::SetPlatform(engine::Platform::Android);
  engine::Application::SetEditor(true);
  EXPECT_EQ(engine::Application::Version(), "2.3.4");
  EXPECT_EQ(engine::Application::GetPlatform(), engine::Platform::Android);
  // The fixture is not relied on here: the reset is called in the middle of the test so that its
  // effect on the four changed settings can be checked.
  engine::testing::ResetEngine();
  EXPECT_EQ(engine::Application::Version(), "1.0.0");
  EXPECT_EQ(engine::Application::SystemLanguage(), engine::Language::English);
  EXPECT_EQ(engine::Application::GetPlatform(), engine::Platform::Linux);
  EXPECT_FALSE(engine::Application::IsEditor());
}

}  // namespace

/*
 * Checks how the player's command line is turned into options. ParseAndApply fills the options
 * object and returns an error text, or nothing on success, so the tests read the object after a
 * success and the text after a refusal. Some settings do not stay in the object: the language is
 * applied to the engine's Application, and the test fixture provides the engine state for that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/TestSupport.h"
#include "tools/player/PlayerOptions.h"

namespace {

class PlayerOptionsTest : public engine::testing::EngineTest {};

TEST_F(PlayerOptionsTest, PlayerSettingsAreTakenAndFlagsNeedNoValue) {
  player::PlayerOptions options;
  // A value may follow as the next argument or after an equals sign, as with --ca-bundle=ca.pem;
  // both forms are used here.
  auto error = player::ParseAndApply(
      {"--yes", "--content-server", "https://127.0.0.1:8443", "--ca-bundle=ca.pem", "--catalog-key",
       "key.pem", "--language", "German", "--rate", "60", "--java-settings", "standin.properties"},
      options);
  // An error that is set means refusal, and its text is read just for the failure message.
  ASSERT_FALSE(error) << *error;
  EXPECT_TRUE(options.yes);
  EXPECT_TRUE(options.languageGiven);
  // The language is read back from the engine, while languageGiven records that the command line
  // chose it.
  EXPECT_EQ(engine::Application::SystemLanguage(), engine::Language::German);
  EXPECT_EQ(options.contentServer, "https://127.0.0.1:8443");
  EXPECT_EQ(options.caBundle, "ca.pem");
  EXPECT_EQ(options.catalogKey, "key.pem");
  EXPECT_EQ(options.run.frameRate, 60);
  EXPECT_EQ(options.javaSettings, "standin.properties");

  player::PlayerOptions defaults;
  ASSERT_FALSE(player::ParseAndApply({}, defaults));
  EXPECT_FALSE(defaults.yes);
  EXPECT_FALSE(defaults.languageGiven);
  EXPECT_TRUE(defaults.contentServer.empty());
  EXPECT_EQ(defaults.run.frameRate, 60);
  // Draws() is false with neither a window nor a screenshot asked for. Further down, a screenshot
  // alone makes it true without opening a window.
  EXPECT_FALSE(defaults.Draws());
  EXPECT_TRUE(defaults.javaSettings.empty());
}

TEST_F(PlayerOptionsTest, TestScenesWindowsAndScreenshotsAreTaken) {
  player::PlayerOptions options;
  auto error = player::ParseAndApply({"--window", "--scene", "FennickSplash", "--screenshot", "shot.png",
                                      "--screenshot-frame", "12", "--frames", "20"},
                                     options);
  ASSERT_FALSE(error) << *error;
  EXPECT_TRUE(options.window);
  EXPECT_EQ(options.scene, "FennickSplash");
  EXPECT_EQ(options.screenshot, "shot.png");
  EXPECT_EQ(options.screenshotFrame, 12u);
  EXPECT_EQ(options.run.frameLimit, 20u);
  // No --rate was passed, so the flag must stay false even though frameRate has a default.
  EXPECT_FALSE(options.rateGiven);

  player::PlayerOptions shotOnly;
  ASSERT_FALSE(player::ParseAndApply({"--screenshot", "shot.png"}, shotOnly));
  // Without --screenshot-frame the default frame applies.
  EXPECT_EQ(shotOnly.screenshotFrame, player::PlayerOptions::kDefaultScreenshotFrame);
  EXPECT_FALSE(shotOnly.window);
  EXPECT_TRUE(shotOnly.Draws());
}

TEST_F(PlayerOptionsTest, BadCommandLinesAreRefusedWithTheReason) {
  // Each reason is a part of the expected message. A content server must be https with a host and
  // nothing after the port, so even a trailing slash is refused. Screenshot frame 0 is refused,
  // and so is a frame number without --screenshot.
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--yes=1"}, "--yes takes no value"},
      {{"--content-server"}, "--content-server needs a value"},
      {{"--content-server", "https://127.0.0.1:8443/"}, "bad value for --content-server"},
      {{"--content-server", "https://127.0.0.1:8443/static"}, "bad value for --content-server"},
      {{"--content-server", "ftp://127.0.0.1"}, "bad value for --content-server"},
      {{"--content-server", "https://"}, "bad value for --content-server"},
      {{"--ca-bundle="}, "bad value for --ca-bundle"},
      {{"--language", "Klingon"}, "bad value for --language"},
      {{"--fast"}, "unknown option --fast"},
      {{"--java-settings"}, "--java-settings needs a value (FILE)"},
      {{"--java-settings="}, "bad value for --java-settings"},
      {{"--window=1"}, "--window takes no value"},
      {{"--scene", "Nowhere"}, "bad value for --scene"},
      {{"--screenshot-frame", "0", "--screenshot", "a.png"}, "bad value for --screenshot-frame"},
      {{"--screenshot-frame", "3"}, "--screenshot-frame needs --screenshot"},
  };
  for (const auto& c : cases) {
    // New options for each row, so nothing carries over from a line that was partly parsed.
    player::PlayerOptions options;
    auto error = player::ParseAndApply(c.args, options);
    // Must be an assert, because the next line reads the error text.
    ASSERT_TRUE(error) << c.args[0];
    EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
  }
}

}  // namespace

// The bridge test screen in its scene: the start-up lines and geometry, the 26 buttons pressed
// like a user with their lines, the reply lines, and the screenshot it writes.
#include <filesystem>
#include <fstream>

#include "GuiTestSupport.h"
#include "devtools/Ftest.h"
#include "devtools/ScroolTest.h"
#include "devtools/TestScenes.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/core/Screen.h"
#include "engine/gui/WidgetPainter.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextLabel.h"
#include "sdkbridge/FennickMobileManger.h"
#include "sdkbridge/FennickMobileServicesManger.h"

namespace {

using engine::Object;

// Drives the bridge test screen in its own scene and judges it by the lines it logs. SetUp
// registers the test scenes, OpenScene loads the screen and runs the frame in which it starts, and
// ButtonPlaces gives the rectangles that simulated clicks aim at. A press or a bridge reply is
// then checked against the console capture, which is cleared beforehand so that earlier lines
// don't count. The screenshot tests look at the written picture, or at the logged exception when
// writing fails.
class FtestTest : public engine::testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    engine::Console::SetEcho(false);
    devtools::RegisterTestScenes();
  }
  void TearDown() override {
    // The echo setting is global to the console, so it is switched back on for the tests that
    // follow.
    engine::Console::SetEcho(true);
    GuiTest::TearDown();
  }

  // Loads the bridge test scene and runs its start.
  void OpenScene() {
    engine::Scenes::Load(devtools::kBridgeTestScene);
    // Loading alone is not enough: the screen logs its first lines and fills the list in this
    // frame.
    engine::Engine::Step();
  }

  std::vector<std::string> Lines(engine::LogType type = engine::LogType::Log) const {
    std::vector<std::string> out;
    for (const auto& line : console_.Lines())
      if (line.type == type) out.push_back(line.message);
    return out;
  }

  // Where each button of the list is on screen, in list order.
  std::vector<engine::Rect> ButtonPlaces() const {
    std::vector<engine::Rect> places;
    // The scene must be open, since the object is used without a check.
    Object* content = engine::FindObject("Content");
    // The captions are children of the buttons, not of Content, so comparing the parent keeps one
    // rectangle per button.
    for (const auto& place : engine::LayOutWidgets())
      if (place.object->GetTransform().Parent() == &content->GetTransform()) places.push_back(place.rect);
    return places;
  }

  engine::testing::ConsoleCapture console_;
};

// Whether `expected` appears in `lines` in this order (other lines may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& expected) {
  // Index of the next expected line; one pass over the log moves it on at each match. For expected
  // a, b the log a, x, b succeeds, while b, a ends with the index at 1 and reports b as missing. A
  // logged line is used for one expectation at most, and lines must match whole.
  std::size_t at = 0;
  for (const auto& line : lines)
    if (at < expected.size() && line == expected[at]) ++at;
  if (at == expected.size()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "missing \"" << expected[at] << "\"; the lines were:";
  for (const auto& line : lines) failure << "\n  " << line;
  return failure;
}

// Matches the blue of a button face: red below 70, green from 91 to 129, blue above 180. The
// bounds leave some room for shading, while white or black caption pixels fall outside them.
bool IsButtonFace(engine::RgbImage::Rgb p) { return p.r < 70 && p.g > 90 && p.g < 130 && p.b > 180; }

TEST_F(FtestTest, TheStartLogsTheScreenAndLaysOutTheList) {
  // Size and density are set before the scene opens, because its start logs them and lays the list
  // out from them.
  engine::Screen::SetSize(1080, 1920);
  engine::Screen::SetDpi(440);
  OpenScene();
  EXPECT_TRUE(InOrder(Lines(), {"当前屏幕分辨率:1080 x 1920 @ 60Hz ,屏幕宽高:（1080,1920) ,DPI:440",
                                "ScrollView大小为:(1060.00, 960.00)"}));
  auto* view = engine::FindObject("ScrollView")->GetComponent<engine::LayoutRect>();
  // The list is 20 narrower than the 1080 wide screen and half of its 1920 height.
  EXPECT_EQ(view->Size(), (engine::Vector2{1060, 960}));
  EXPECT_EQ(view->Position().x, 540);
  // 640 is a third of the screen height, measured from the bottom; 540 above is half the width.
  EXPECT_EQ(view->Position().y, 640);
  // Two columns of 525 leave 10 of the list's width of 1060.
  EXPECT_EQ(engine::FindObject("Content")->GetComponent<engine::GridLayout>()->CellSize(),
            (engine::Vector2{525, 100}));
  Object* content = engine::FindObject("Content");
  ASSERT_EQ(content->GetTransform().ChildCount(), 26u);
  EXPECT_EQ(
      content->GetTransform().Child(10)->Child(0)->GetObject().GetComponent<engine::TextLabel>()->Text(),
      "GameCenter 登录");
  ASSERT_TRUE(FennickMobileManger::Instance());
  ASSERT_TRUE(FennickMobileServicesManger::Instance());
}

TEST_F(FtestTest, WithoutAButtonListTheStartStopsBeforeTheBridge) {
  // The component is created bare, without the scene that would give it a button list. Its start
  // then ends in a logged exception before it creates the bridge object.
  Object::Create("Ftest")->AddComponent<Ftest>();
  engine::Engine::Step();
  EXPECT_EQ(console_.Count(engine::LogType::Exception, "no live button list"), 1u);
  EXPECT_EQ(FennickMobileManger::Instance(), nullptr);
}

TEST_F(FtestTest, EveryButtonPressedLikeAUserRunsItsTest) {
  // Tall enough for all 13 rows of the list to be in view.
  OpenHeadless(800, 2800);
  OpenScene();
  engine::Engine::Step();
  const auto places = ButtonPlaces();
  ASSERT_EQ(places.size(), 26u);

  // The lines after "ButtonBeClickEvent--" and the caption, in the editor build; the bridge's
  // debug lines stay off there, and the service replies come later, each by its own handler.
  const struct {
    // Must equal the button's label to the character, line breaks included, because the screen
    // logs the caption as it stands.
    const char* caption;
    std::vector<std::string> lines;
  } buttons[] = {
      {"load\nApp Open", {}},
      {"Show\nApp Open", {}},
      {"load\nInterstitialRewarded", {}},
      {"show\nInterstitialRewarded", {}},
      {"load\nRewarded", {"_LoadRewardedVideoAd"}},
      {"Show\nRewarded Video", {"hasvideo--True", "_ShowRewardedVideoAd"}},
      {"load\nInterstitial", {"_LoadInterstitialAd"}},
      {"show\nInterstitial", {"_ShowInterstitialAd"}},
      {"load\nbanner", {"_LoadAndShowBannerAd--BottomCenter"}},
      {"shareFB\nimg", {}},
      {"GameCenter 登录", {}},
      {"Login", {}},
      {"Upload\nScore", {}},
      {"Get\nUserRank", {}},
      {"Heart\nbeat", {}},
      {"channel\nPayGetAppVersion", {}},
      {"getActivitiesWithChannel", {"Fennick-->getActivitiesWithChannel"}},
      {"userSync", {}},
      {"feedback", {"null###"}},
      {"config\nSync", {}},
      {"Server\ninfo", {}},
      {"load\ngame", {}},
      {"upload\ngame", {}},
      {"dele\ngame", {}},
      {"load all\ngame", {}},
      {"reslove\ngame", {}},
  };
  for (std::size_t i = 0; i < 26; ++i) {
    SCOPED_TRACE(buttons[i].caption);
    // Start-up lines and those of the previous button must go, or the counts below would include
    // them.
    console_.Clear();
    engine::testing::ClickAndStep(places[i]);
    engine::Engine::Step(2);  // simulated ad replies
    // The press itself is logged first, so the button's own lines have to come after it.
    std::vector<std::string> expected{std::string("ButtonBeClickEvent--") + buttons[i].caption};
    expected.insert(expected.end(), buttons[i].lines.begin(), buttons[i].lines.end());
    EXPECT_TRUE(InOrder(Lines(), expected));
    EXPECT_EQ(console_.Count(engine::LogType::Exception), 0u);
    // Exactly one press in total, so the click did not reach a second button as well.
    EXPECT_EQ(console_.Count(engine::LogType::Log, "ButtonBeClickEvent--"), 1u);
  }
  // Written by the press on "shareFB\nimg" in the loop above.
  EXPECT_TRUE(std::filesystem::exists(Ftest::ScreenShotPath()));
}

TEST_F(FtestTest, AtTheDesktopSizeTheWheelBringsEveryButtonIntoViewAndItsClickRunsIt) {
  // The list is 360 high there: three and a half of its thirteen rows are in view at a time.
  OpenHeadless(1280, 720);
  OpenScene();
  engine::Engine::Step();
  Object* content = engine::FindObject("Content");
  Object* view = engine::FindObject("ScrollView");
  // Lays the widgets out anew on each call, so the result follows the scrolling; a place from
  // before a wheel turn would be out of date. An object without a place gives an empty one.
  auto placeOf = [](const Object* object) {
    for (const auto& place : engine::LayOutWidgets())
      if (place.object == object) return place;
    return engine::WidgetPlace{};
  };
  const engine::Rect list = placeOf(view).clip;
  // On 1280 x 720 the list is 1280 - 20 = 1260 wide and 720 / 2 = 360 high. Its centre is 240
  // above the bottom edge, which puts its top at 300.
  ASSERT_EQ(list, (engine::Rect{10, 300, 1260, 360}));
  engine::Input::MoveMouse(list.x + 5, list.y + 5);  // between the two columns' faces
  engine::Engine::Step();

  for (std::size_t i = 0; i < 26; ++i) {
    Object& button = content->GetTransform().Child(i)->GetObject();
    const std::string caption =
        button.GetTransform().Child(0)->GetObject().GetComponent<engine::TextLabel>()->Text();
    SCOPED_TRACE(caption);
    // A button is in view when its clipped rectangle equals the full one. One that starts below
    // the list's top needs the list moved on, one that starts above it needs it moved back. The
    // limit of 40 notches ends the loop if scrolling has no effect, and the assertion after it
    // then fails.
    for (int notch = 0; notch < 40; ++notch) {
      auto place = placeOf(&button);
      if (place.clip == place.rect) break;
      engine::testing::TurnWheel(place.rect.y > list.y ? -1 : 1);
      engine::Engine::Step();
    }
    auto place = placeOf(&button);
    ASSERT_EQ(place.clip, place.rect) << "not brought into view";
    // Cleared after the scrolling, so the counts are about the click alone.
    console_.Clear();
    engine::testing::ClickAndStep(place.rect);
    EXPECT_EQ(console_.Count(engine::LogType::Log, "ButtonBeClickEvent--" + caption), 1u);
    EXPECT_EQ(console_.Count(engine::LogType::Log, "ButtonBeClickEvent--"), 1u);
  }
  // At the end the last row sits on the list's bottom edge.
  auto last = placeOf(&content->GetTransform().Child(25)->GetObject());
  // The list stops here and does not scroll on into empty space below the last row.
  EXPECT_EQ(last.rect.y + last.rect.height, list.y + list.height);

  // A drag from the top of the list down to its bottom takes it 300 back, and presses nothing.
  console_.Clear();
  const float before = placeOf(content).rect.y;
  // The pointer goes from y 330 to 630, starting within the left column. The content must follow
  // by the same 300, and the release must not count as a click.
  engine::testing::Drag(list.x + 300, list.y + 30, list.x + 300, list.y + 330);
  EXPECT_NEAR(placeOf(content).rect.y, before + 300, 0.01);
  EXPECT_EQ(console_.Count(engine::LogType::Log, "ButtonBeClickEvent--"), 0u);
}

TEST_F(FtestTest, RepliesAreLoggedByTheirHandlers) {
  OpenScene();
  auto& bridge = *FennickMobileManger::Instance();
  auto& services = *FennickMobileServicesManger::Instance();
  // Drops the start-up lines, so that what follows comes from the handlers.
  console_.Clear();
  bridge.onGetADID("ad-1");
  bridge.loginDidComplete("{}");
  bridge.ConversionData("c");
  bridge.ImpressionData("i");
  bridge.loginGame("g");
  bridge.loadGame("l");
  bridge.saveGame("s");
  // The expected line ends right after the dashes: the handler does not log the "r" it is given.
  bridge.rewardedInterstitialAdShouldReward("r");
  bridge.rewardedInterstitialDidFailToLoadWithMsg("why");
  bridge.appOpenAdDidFailToLoad("no fill");
  // One member each of number, null and string: the value is logged as 1, as nothing, and as x
  // without quotes. All three keys get a second line ending in True.
  bridge.hasRewardedVideo(R"({"a":1,"b":null,"c":"x"})");
  services.UserLogin("u");
  services.GetActivitiesWithChannel("act");
  services.GameAnoncementsWithChannel("ann");
  services.Serverinfo("si");
  EXPECT_TRUE(InOrder(Lines(), {"MGetADIDEvent--ad-1",
                                "登录的回调--{}",
                                "onversionData--c",
                                "ImpressionData--i",
                                "MloginGameCenterEvent--g",
                                "MloadGameEvent--l",
                                "MsaveGameEvent--s",
                                "MOnRewardedInterstitialReceivedRewardEvent--",
                                "MOnRewardedInterstitialFailedEvent--why",
                                "MOnAppOpenAdFailedEvent--no fill",
                                "a的值1",
                                "a---True",
                                "b的值",
                                "b---True",
                                "c的值x",
                                "c---True",
                                "UserLoginResponsesEvent--u",
                                "GetActivitiesWithChannelkEvent--act",
                                "GameAnoncementsWithChannelEvent--ann",
                                "ServerinfoEvent--si"}));
  // Not an object: the handler ends with an error and no entry line.
  console_.Clear();
  // The text is valid JSON, but an array has no named members. The handler throws before it logs a
  // value, and the direct call lets the exception reach the test.
  EXPECT_THROW(bridge.hasRewardedVideo("[1]"), std::runtime_error);
  EXPECT_EQ(console_.Count(engine::LogType::Log, "的值"), 0u);
}

TEST_F(FtestTest, TheScreenshotShowsTheScreenAndReplacesTheLastOne) {
  // The product name becomes part of the screenshot's file name, so it is set before the path is
  // compared.
  engine::Application::SetProductName("Wrenfel Test");
  OpenHeadless(720, 1280);
  OpenScene();
  engine::Engine::Step();
  const auto places = ButtonPlaces();
  ASSERT_EQ(places.size(), 26u);
  const std::string path = (DataFolder() / "IMG" / "Wrenfel Test_1111.png").string();
  EXPECT_EQ(Ftest::ScreenShotPath(), path);

  for (int press = 0; press < 2; ++press) {
    // With the old file gone, finding one after the click proves that this press wrote it, the
    // second as well as the first.
    std::filesystem::remove(path);
    // Button places are in list order, so index 9 is the tenth button.
    engine::testing::ClickAndStep(places[9]);  // "shareFB\nimg"
    ASSERT_TRUE(std::filesystem::exists(path)) << "press " << press;
  }
  engine::RgbImage shot = engine::RgbImage::DecodePng(engine::ReadFileText(path));
  ASSERT_EQ(shot.Width(), 720);
  ASSERT_EQ(shot.Height(), 1280);
  // The visible part of the grid: two columns of button faces below the top of the list.
  int faces = 0;
  // Rows that reach beyond the picture are passed over. A button counts when more than half its
  // area has the face colour, which leaves the rest for the caption; the comparison adds 1 or 0.
  for (const auto& place : places)
    if (place.y >= 0 && place.y + place.height <= 1280)
      faces += engine::testing::CountPixels(shot, place, IsButtonFace) > place.width * place.height / 2;
  EXPECT_GE(faces, 10);
  // The top 200 pixel rows lie above the list, so button colour there would mean the picture is
  // upside down or shifted.
  EXPECT_EQ(engine::testing::CountPixels(shot, {0, 0, 720, 200}, IsButtonFace), 0);
}

TEST_F(FtestTest, AFailedWriteEndsTheScreenshotWithoutCallingBack) {
  OpenHeadless(200, 100);
  auto* host = Object::Create("host")->AddComponent<engine::LayoutRect>();
  // The data folder has to exist before a plain file can take the name IMG, which then blocks the
  // folder the screenshot needs.
  std::filesystem::create_directories(DataFolder());
  { std::ofstream(DataFolder() / "IMG") << "a file where the folder goes"; }
  bool called = false;
  Ftest::SaveScreenShot(*host, {0, 0, 200, 100}, [&](const std::string&) { called = true; });
  // The failure shows up once a frame has run: it is logged as an exception and not thrown at the
  // caller.
  engine::Engine::Step();
  EXPECT_FALSE(called);
  EXPECT_EQ(console_.Count(engine::LogType::Exception), 1u);
}

}  // namespace

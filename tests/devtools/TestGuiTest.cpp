// The facade test screen without a Java side: the log and its cut, the meta-data lines, the button
// map's geometry, the four buttons pressed like a user with what they show, and a screenshot.
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "devtools/TestGui.h"
#include "engine/core/Application.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "sdkfacade/SdkFuc.h"

namespace {

using engine::Object;
using Kind = engine::Gui::Item::Kind;
using Sdk::TestGui;

constexpr const char* kNoJavaSide = "the game SDK's Java side is not available";

class TestGuiTest : public engine::testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    engine::Console::SetEcho(false);
  }
  void TearDown() override {
    engine::Console::SetEcho(true);
    GuiTest::TearDown();
  }

  // A screen on its own object, started and drawn once.
  TestGui& OpenScreen() {
    OpenHeadless(720, 1280);
    auto* screen = Object::Create("TestGui")->AddComponent<TestGui>();
    engine::Engine::Step();
    return *screen;
  }

  std::vector<std::string> Lines(engine::LogType type) const {
    std::vector<std::string> out;
    for (const auto& line : console_.Lines())
      if (line.type == type) out.push_back(line.message);
    return out;
  }

  // Error lines other than the facade's own (this program has no facade settings).
  std::vector<std::string> ScreenErrors() const {
    std::vector<std::string> out;
    for (auto& line : Lines(engine::LogType::Error))
      if (line.rfind("SdkFuc:", 0) != 0) out.push_back(line);
    return out;
  }

  engine::testing::ConsoleCapture console_;
};

TEST_F(TestGuiTest, TheLogPutsTheNewestFirstAndAMissingMessageIsAnEmptyLine) {
  TestGui::ShowLog("a");
  TestGui::ShowLog(std::nullopt);
  TestGui::ShowLog("b");
  EXPECT_EQ(TestGui::LogText(), "b\r\n\r\na\r\n");
  EXPECT_EQ(Lines(engine::LogType::Log), (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(TestGuiTest, TheLogIsCutToItsFirst2048Utf16Units) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    const char* what;
    std::string msg;
    std::string kept;
  } cases[] = {
      {"at the limit", std::string(2046, 'a'), std::string(2046, 'a') + "\r\n"},
      {"one over: the line break's last unit goes", std::string(2047, 'a'), std::string(2047, 'a') + "\r"},
      {"a three-byte character is one unit",
       [] {
         std::string s;
         for (int i = 0; i < 2046; ++i) s += "中";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 2046; ++i) s += "中";
         return s + "\r\n";
       }()},
      {"a pair ending at the limit stays", std::string(2046, 'a') + emoji, std::string(2046, 'a') + emoji},
      {"a pair across the limit goes whole", std::string(2047, 'a') + emoji, std::string(2047, 'a')},
      {"far over", std::string(5000, 'b'), std::string(2048, 'b')},
  };
  for (const auto& c : cases) {
    engine::ProcessState::Reset({engine::ProcessState::Stage::System});  // an empty log
    TestGui::ShowLog(c.msg);
    EXPECT_EQ(TestGui::LogText(), c.kept) << c.what;
    EXPECT_LE(TestGui::Utf16Length(TestGui::LogText()), TestGui::kLogLimit) << c.what;
  }
}

TEST_F(TestGuiTest, AfterManyMessagesTheLogEndsInTheMiddleOfAnOlderLine) {
  for (int i = 100; i < 400; ++i) TestGui::ShowLog("line " + std::to_string(i));  // 10 units each
  std::string text = TestGui::LogText();
  EXPECT_EQ(text.size(), 2048u);
  EXPECT_EQ(text.rfind("line 399\r\n", 0), 0u);
  // 204 whole lines (399 down to 196), then 8 units of the next.
  EXPECT_EQ(text.substr(text.size() - 10), "\r\nline 195");
}

TEST_F(TestGuiTest, OffAndroidNoMetaDataLineIsLogged) {
  OpenScreen();
  EXPECT_EQ(TestGui::LogText(), "");
  for (const auto& line : ScreenErrors()) ADD_FAILURE() << line;
}

TEST_F(TestGuiTest, OnAndroidAFailingPackageManagerLogsAnErrorAndAnEmptyValue) {
  // No JVM in this program: the activity cannot be read, so each value is an error and "".
  engine::Application::SetPlatform(engine::Platform::Android);
  OpenScreen();
  EXPECT_EQ(TestGui::LogText(), "获取MetaData-CHANNEL=\r\n获取MetaData-AF_STORE=\r\n");
  EXPECT_EQ(ScreenErrors().size(), 2u);
  EXPECT_EQ(TestGui::GetMetaData("CHANNEL"), std::optional<std::string>(""));
}

TEST_F(TestGuiTest, TheScreenLaysOutItsFieldButtonsAndLog) {
  TestGui& screen = OpenScreen();
  EXPECT_EQ(TestGui::Instance(), &screen);
  std::vector<std::string> captions;
  for (const auto& [caption, action] : TestGui::BtnList()) captions.push_back(caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"登录", "解除授权", "广告", "反馈"}));
  ASSERT_NE(Sdk::SdkFuc::Instance(), nullptr);  // the facade was started
  EXPECT_FALSE(Sdk::SdkFuc::IsInitialised());

  auto field = engine::testing::FindItem(Kind::TextField, "sver_1");
  ASSERT_TRUE(field);
  // The pass lists an item at its origin, as high as one line of text.
  EXPECT_EQ(field->rect.x, 10);
  EXPECT_EQ(field->rect.y, 10);
  EXPECT_EQ(field->rect.width, 150);
  for (std::size_t i = 0; i < captions.size(); ++i) {
    auto button = engine::testing::FindItem(Kind::Button, captions[i]);
    ASSERT_TRUE(button) << captions[i];
    EXPECT_EQ(button->rect, (engine::Rect{35, 160 + 105.0f * static_cast<float>(i), 100, 80})) << captions[i];
  }
  ASSERT_EQ(engine::testing::CountItems(Kind::Label), 1u);
  auto log = engine::testing::FindItem(Kind::Label, "");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->rect.x, 180);
  EXPECT_EQ(log->rect.y, 100);
}

// Draws one button map each GUI pass and keeps what it returned.
class MapHost : public engine::Component {
 public:
  TestGui::ButtonMap map;
  engine::Rect rect{10, 135, 100, 80};
  bool right = false;
  engine::Vector2 scroll{0, 0};
  engine::Rect result;

 protected:
  void OnGuiPass() override { result = TestGui::ShowButtonMap(scroll, map, rect, 25, right); }
};

TEST_F(TestGuiTest, TheButtonMapPlacesItsColumnAndReturnsTheRowAfterTheLast) {
  OpenHeadless(720, 1280);
  auto* host = Object::Create("host")->AddComponent<MapHost>();
  host->map = {{"a", nullptr}, {"b", nullptr}, {"c", nullptr}, {"d", nullptr}};
  engine::Engine::Step();
  EXPECT_EQ(host->result, (engine::Rect{35, 160 + 4 * 105, 100, 80}));
  // Four rows never scroll: the content is seven rows high and nine are in view.
  EXPECT_EQ(host->scroll, (engine::Vector2{0, 0}));

  host->right = true;
  host->map.resize(1);
  engine::Engine::Step();
  EXPECT_EQ(host->result, (engine::Rect{720 - 100 - 25 - 10, 160 + 105, 100, 80}));
  auto a = engine::testing::FindItem(Kind::Button, "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rect, (engine::Rect{585, 160, 100, 80}));

  // A press logs the caption; an entry without an action does nothing else.
  engine::testing::ClickAndStep(a->rect);
  EXPECT_EQ(TestGui::LogText(), "按下:a\r\n");
}

TEST_F(TestGuiTest, AFailingActionEndsThatPassAndTheNextPassDrawsAgain) {
  OpenHeadless(720, 1280);
  auto* host = Object::Create("host")->AddComponent<MapHost>();
  host->map = {{"boom", [] { throw std::runtime_error("the action failed"); }}, {"after", nullptr}};
  engine::Engine::Step();
  auto boom = engine::testing::FindItem(Kind::Button, "boom");
  ASSERT_TRUE(boom);
  engine::testing::ClickAndStep(boom->rect);
  EXPECT_EQ(Lines(engine::LogType::Exception), (std::vector<std::string>{"the action failed"}));
  EXPECT_EQ(TestGui::LogText(), "按下:boom\r\n");
  engine::Engine::Step();
  EXPECT_TRUE(engine::testing::FindItem(Kind::Button, "after"));
  EXPECT_EQ(Lines(engine::LogType::Exception).size(), 1u);
}

TEST_F(TestGuiTest, TheButtonsCallTheFacadeAndShowItsResults) {
  OpenScreen();
  auto press = [](const char* caption) {
    auto button = engine::testing::FindItem(Kind::Button, caption);
    ASSERT_TRUE(button) << caption;
    engine::testing::ClickAndStep(button->rect);
  };
  const std::string failure = std::string("回调结果:2,") + kNoJavaSide;

  // A failed sign-in shows nothing after its press line, also once the answer is due.
  press("登录");
  engine::Engine::Step(3);
  EXPECT_EQ(TestGui::LogText(), "按下:登录\r\n");

  press("解除授权");
  EXPECT_TRUE(
      StepUntil([&] { return TestGui::LogText().rfind(failure + "\r\n", 0) == 0; }, "the revoke result"));
  EXPECT_EQ(TestGui::LogText(), failure + "\r\n按下:解除授权\r\n按下:登录\r\n");

  press("广告");
  EXPECT_TRUE(StepUntil([&] { return TestGui::LogText().rfind(failure + "\r\n按下:广告", 0) == 0; },
                        "the ad result"));

  press("反馈");
  EXPECT_EQ(TestGui::LogText().rfind("按下:反馈\r\n", 0), 0u);
}

TEST_F(TestGuiTest, CallShowFormatsTheCodeAndText) {
  TestGui::CallShow(-3, "x,y");
  EXPECT_EQ(TestGui::LogText(), "回调结果:-3,x,y\r\n");
}

TEST_F(TestGuiTest, InitAddsAScreenOnlyWhenNoneIsLive) {
  auto* host = Object::Create("host")->AddComponent<MapHost>();
  TestGui::Init(*host);
  TestGui* first = TestGui::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(&first->GetObject(), &host->GetObject());
  TestGui::Init(*host);
  EXPECT_EQ(TestGui::Instance(), first);
  EXPECT_EQ(host->GetObject().GetComponents<TestGui>().size(), 1u);
}

TEST_F(TestGuiTest, TheScreenshotShowsTheButtonsAndTheLog) {
  OpenScreen();
  TestGui::ShowLog("hello");
  engine::Engine::Step();
  engine::RgbImage shot = engine::Display::Capture({0, 0, 720, 1280});
  const engine::RgbImage::Rgb background = shot.At(170, 50);
  auto drawn = [&](engine::RgbImage::Rgb p) { return !(p == background); };
  for (const char* caption : {"登录", "解除授权", "广告", "反馈"}) {
    auto button = engine::testing::FindItem(Kind::Button, caption);
    ASSERT_TRUE(button);
    // The face covers the button's rectangle.
    EXPECT_GT(engine::testing::CountPixels(shot, button->rect, drawn), 100 * 80 * 3 / 4) << caption;
  }
  // The log's first line has ink; the area below the last button and left of the log has none.
  EXPECT_GT(engine::testing::CountPixels(shot, {180, 100, 200, 20}, drawn), 0);
  EXPECT_EQ(engine::testing::CountPixels(shot, {0, 600, 170, 100}, drawn), 0);
}

}  // namespace

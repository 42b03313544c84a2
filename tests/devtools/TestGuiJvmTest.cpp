// The facade test screen in its scene on the real JVM, with the stand-in game SDK and the
// reference account service: its buttons pressed like a user, where their results arrive, and
// what reaches the service.
#include <fstream>
#include <string>

#include "GuiTestSupport.h"
#include "accountservice/SdkVelmoraServices.h"
#include "devtools/TestGui.h"
#include "devtools/TestScenes.h"
#include "engine/core/Browser.h"
#include "engine/core/Scenes.h"
#include "engine/http/HttpClient.h"
#include "sdkfacade/SdkFuc.h"
#include "sdkfacade/VqErr.h"
#include "tests/accountservice/AccountTestSupport.h"
#include "tests/engine/java/StandInSupport.h"

namespace {

using Kind = engine::Gui::Item::Kind;
using Sdk::TestGui;

class TestGuiJvmTest : public engine::java::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    engine::Console::SetEcho(false);
    engine::HttpClient::ResetForTests();
    service_ = std::make_unique<accounttest::ReferenceService>(DataFolder() / "service");
    engine::HttpClient::SetCaBundle(service_->Certificate().string());
    Sdk::VelmoraServices::ResetForTesting(service_->BaseUrl());
    // The facade's account settings, which a game ships as a resource: the test game's.
    std::ofstream(ResourcesFolder() / "SdkFucSettings.json")
        << nlohmann::json{{"gameId", accounttest::kGameId}, {"gameKey", accounttest::kGameKey}}.dump();
    engine::Browser::SetProgram("");
    devtools::RegisterTestScenes();
  }
  void TearDown() override {
    StandInTest::TearDown();
    engine::HttpClient::ResetForTests();
    service_.reset();
    engine::Console::SetEcho(true);
  }

  // Opens the facade test scene on a headless display and waits for the facade to be up.
  void OpenScene() {
    engine::Display::Open({engine::DisplayMode::Headless, 720, 1280, "test"});
    engine::Scenes::Load(devtools::kFacadeTestScene);
    ASSERT_TRUE(StepUntil([] { return Sdk::SdkFuc::IsInitialised(); }, "the facade's initialisation"));
    StepFrames(1);
  }
  void Press(const std::string& caption) {
    auto button = engine::testing::FindItem(Kind::Button, caption);
    ASSERT_TRUE(button) << caption;
    engine::testing::ClickAndStep(button->rect);
  }
  static bool LogStartsWith(const std::string& text) { return TestGui::LogText().rfind(text, 0) == 0; }
  // What the screen's log label showed in the last pass.
  static std::string LogShown() {
    for (const auto& item : engine::Gui::LastPass())
      if (item.kind == Kind::Label) return item.text;
    return "(no log label)";
  }

  std::unique_ptr<accounttest::ReferenceService> service_;
  engine::testing::ConsoleCapture console_;
};

TEST_F(TestGuiJvmTest, SignInShowsTheUserOnTheMainThreadAndSignsInAtTheService) {
  Configure({{"login.userId", "u-7"}});
  OpenScene();
  Press("登录");
  // The Java side has answered Init and the sign-in, on its thread. (Init's answer is recorded
  // after its callback ran, so it may still be on its way when the facade is up.)
  AwaitSent(2);
  EXPECT_EQ(TestGui::LogText(), "按下:登录\r\n") << "handed to the main thread, not shown yet";
  StepFrames(1);
  const std::string prefix = "回调结果:1,";
  ASSERT_TRUE(LogStartsWith(prefix)) << TestGui::LogText();
  const std::string line = TestGui::LogText().substr(0, TestGui::LogText().find("\r\n"));
  auto user = Sdk::VqUserInfo::FromJson(line.substr(prefix.size()));
  ASSERT_TRUE(user) << line;
  EXPECT_EQ(user->userId, "u-7");

  // The service sign-in that follows, signed with the test game's key.
  ASSERT_TRUE(StepUntil([] { return !Sdk::VelmoraServices::Instance().UserIdForTesting().empty(); },
                        "the service's sign-in"));
  EXPECT_EQ(service_->Last().path, "/api/User/Login");
  EXPECT_EQ(service_->Last().body["markid"], "u-7");
  EXPECT_EQ(console_.Count(engine::LogType::Error), 0u);
  StepFrames(1);
  EXPECT_EQ(LogShown(), TestGui::LogText());
}

TEST_F(TestGuiJvmTest, AFailedSignInShowsOnlyThePress) {
  Configure({{"gamecenter.login", "refuse"}});
  OpenScene();
  Press("登录");
  AwaitSent(2);
  StepFrames(2);
  EXPECT_EQ(TestGui::LogText(), "按下:登录\r\n");
  EXPECT_TRUE(service_->Received_().empty());
}

TEST_F(TestGuiJvmTest, TheRevokeResultArrivesOnTheJavaThreadAndShowsInTheNextPass) {
  OpenScene();
  Press("解除授权");
  AwaitSent(2);
  // No frame has run since the answer: it was logged on the Java side's thread.
  EXPECT_EQ(TestGui::LogText(), "回调结果:1,revoked\r\n按下:解除授权\r\n");
  StepFrames(1);
  EXPECT_EQ(LogShown(), TestGui::LogText());
}

TEST_F(TestGuiJvmTest, TheAdButtonShowsTheScreensPlacement) {
  OpenScene();
  Press("广告");
  auto opened = CallsOf("OpenRewardVideoAd");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0][1], TestGui::kDefaultPlacementId);
  ASSERT_TRUE(StepUntil([] { return LogStartsWith("回调结果:"); }, "the ad result"));
  EXPECT_EQ(TestGui::LogText(),
            std::string("回调结果:1,") + TestGui::kDefaultPlacementId + "\r\n按下:广告\r\n");
}

TEST_F(TestGuiJvmTest, FeedbackOpensTheTestGamesPageAndSendsItsExtraData) {
  OpenScene();
  Press("反馈");
  ASSERT_EQ(engine::Browser::Opened().size(), 1u);
  EXPECT_EQ(engine::Browser::Opened()[0].rfind(
                service_->BaseUrl() +
                    "/pages/feedbackserve/feedbackserve.html?gameid=" + accounttest::kGameId + "&",
                0),
            0u)
      << engine::Browser::Opened()[0];
  ASSERT_TRUE(StepUntil([&] { return service_->Last().path == "/api/Feedback/AddExtraData"; },
                        "the feedback's extra data"));
  EXPECT_EQ(service_->Last().body["content"], "null");
  EXPECT_TRUE(StepUntil([&] { return console_.Count(engine::LogType::Log, "反馈追加参数结果:1 , ") == 1; },
                        "the extra data's answer"));
}

}  // namespace

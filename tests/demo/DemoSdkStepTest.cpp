// The demo's SDK steps as game module scenes (SdkStepModule.cpp), loaded through the signed
// content catalog into a program that carries the framework as the player does. Built twice from
// the same sources: with the editor bridge (its simulated timelines, no JVM in the process) and
// with the Android bridge on the JVM and the SDK stand-ins. The sign-in's way through is the demo
// run's (tests/demo/check_demo_run.py), against the reference account service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Scenes.h"
#include "engine/core/TestSupport.h"
#include "engine/modules/ModuleLoader.h"
#include "tests/engine/modules/ModuleTestSupport.h"
#if defined(WRENFEL_SDK_ANDROID)
#include "engine/java/JavaObject.h"
#include "engine/java/Jvm.h"
#endif

namespace {

class DemoSdkStepTest : public moduletest::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    engine::Console::SetEcho(false);
    std::ofstream(ResourcesFolder() / "AdManagerSettings.json")
        << nlohmann::json{{"AndroidVideoID", {"demo-video"}}}.dump();
#if defined(WRENFEL_SDK_ANDROID)
    static const bool started = [] {
      engine::java::JvmOptions options;
      options.classPath = engine::java::Jvm::DefaultClassPath();
      engine::java::Jvm::Start(options);
      return true;
    }();
    (void)started;
    standIn_ = engine::java::JavaClass::Find("org.wrenfel.standin.StandIn");
    ConfigureStandIns({});
#endif
  }
  void TearDown() override {
#if defined(WRENFEL_SDK_ANDROID)
    standIn_.CallStatic("configure", std::nullopt);
#endif
    engine::Console::SetEcho(true);
    ModuleTest::TearDown();
  }

#if defined(WRENFEL_SDK_ANDROID)
  void ConfigureStandIns(std::map<std::string, std::string> settings) {
    settings.emplace("app.dataFolder", DataFolder().string());
    settings.emplace("delay.ms", "1");
    const std::string path = (DataFolder() / "standin.properties").string();
    std::ofstream out(path, std::ios::trunc);
    for (const auto& [key, value] : settings) out << key << "=" << value << "\n";
    out.close();
    standIn_.CallStatic("configure", path);
  }
  // The ad manager's methods that the stand-ins saw called, in order.
  std::vector<std::string> AdCalls() {
    std::vector<std::string> methods;
    for (const auto& call : nlohmann::json::parse(standIn_.CallStatic<std::string>("calls")))
      if (call["class"] == "com.velmora.advert.VelmoraAdManager") methods.push_back(call["method"]);
    return methods;
  }
  engine::java::JavaClass standIn_;
#endif

  // Loads the module from the catalog, opens the scene and runs frames until the app quits; gives
  // the exit code.
  int RunScene(const std::string& scene) {
    const std::string bytes = moduletest::ReadFile(DEMO_TEST_MODULE);
    MakeContent({{.name = "Wrenfel.DemoTest.dll", .bytes = bytes}});
    auto loaded = engine::modules::LoadModule(*LoadOne("Wrenfel.DemoTest.dll"));
    EXPECT_TRUE(loaded) << loaded.Error();
    if (!loaded) return -1;
    engine::Scenes::Load(scene);
    EXPECT_TRUE(StepUntil([] { return engine::Application::QuitRequested(); }, "the scene's end"));
    return engine::Application::ExitCode();
  }

  // The lines the steps printed that reached the console, in order.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const auto& line : console_.Lines())
      for (const char* prefix : {"Ad: ", "SDK: ", "DemoRewardedVideo: ", "DemoSignIn: "})
        if (line.message.rfind(prefix, 0) == 0) lines.push_back(line.message);
    return lines;
  }

  engine::testing::ConsoleCapture console_;
};

TEST_F(DemoSdkStepTest, TheSceneHearsTheVideoFromLoadToReward) {
  ASSERT_EQ(RunScene("DemoRewardedVideo"), 0) << ::testing::PrintToString(Lines());
#if defined(WRENFEL_SDK_ANDROID)
  const std::string loaded = "Ad: rewarded video loaded (demo-video)";
#else
  const std::string loaded = "Ad: rewarded video loaded (_LoadRewardedVideoAd)";
#endif
  EXPECT_EQ(Lines(), (std::vector<std::string>{loaded, "Ad: rewarded video ready", "Ad: rewarded video shown",
                                               "Ad: reward received: 1", "Ad: rewarded video closed"}));
#if defined(WRENFEL_SDK_ANDROID)
  const std::vector<std::string> calls = AdCalls();
  const std::vector<std::string> expected{"setRepeatTime", "loadRewardedVideoAd", "hasRewardedVideo",
                                          "showRewardedVideoAd"};
  std::vector<std::string> adCalls;
  for (const auto& method : calls)
    if (method != "getInstance") adCalls.push_back(method);
  EXPECT_EQ(adCalls, expected);
#endif
}

#if defined(WRENFEL_SDK_ANDROID)
TEST_F(DemoSdkStepTest, AVideoThatFailsToLoadEndsTheSceneWithTheReason) {
  ConfigureStandIns({{"ad.rewardedVideo.load", "fail"}});
  EXPECT_EQ(RunScene("DemoRewardedVideo"), 1);
  ASSERT_EQ(Lines().size(), 2u) << ::testing::PrintToString(Lines());
  EXPECT_EQ(Lines()[0].rfind("Ad: rewarded video failed: ", 0), 0u) << Lines()[0];
  EXPECT_EQ(Lines()[1].rfind("DemoRewardedVideo: the rewarded video did not load: ", 0), 0u) << Lines()[1];
  EXPECT_EQ(AdCalls().back(), "loadRewardedVideoAd");
}

TEST_F(DemoSdkStepTest, ARefusedSignInEndsTheSceneWithTheGameCentresReason) {
  ConfigureStandIns({{"gamecenter.login", "refuse"}});
  EXPECT_EQ(RunScene("DemoSignIn"), 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "SDK: the game centre is ready",
                         "DemoSignIn: the game centre refused the sign-in: sign-in refused",
                     }));
}
#endif

}  // namespace

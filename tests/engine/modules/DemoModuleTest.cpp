// The demo game module, loaded the way the player loads it: its scene logs and ends the app with 0.
#include <gtest/gtest.h>

#include "Log/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Scenes.h"
#include "tests/engine/modules/ModuleTestSupport.h"

namespace {

class DemoModuleTest : public moduletest::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    Wrenfel::Log::ResetForTests();
  }
};

TEST_F(DemoModuleTest, ItsSceneLogsAndQuitsWithZero) {
  MakeContent({{"Wrenfel.Demo.dll", moduletest::ReadFile(DEMO_MODULE_FILE), true}});
  auto loaded = engine::modules::LoadModule(*LoadOne("Wrenfel.Demo.dll"));
  ASSERT_TRUE(loaded) << loaded.Error();
  EXPECT_EQ(loaded.Value(), "Wrenfel.Demo 1.0.0");

  engine::testing::ConsoleCapture console;
  engine::Scenes::Load("DemoMain");
  EXPECT_EQ(engine::Engine::Run({.frameLimit = 10}), 0);
  EXPECT_TRUE(engine::Application::QuitRequested());
  EXPECT_EQ(console.Count(engine::LogType::Log, "DemoMain: the demo game module runs"), 1u);
}

}  // namespace

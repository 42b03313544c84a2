// Running the frame loop to a quit request, pause and quit notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"

namespace {

// Counts frames, asks to quit in a chosen one and records notifications. With quitAfter at -1 it
// never asks, because frames counts up from 1.
struct Lifecycle : engine::Component {
  std::vector<std::string> seen;
  int quitAfter = -1;
  int frames = 0;
  void OnFrame() override {
    // The count goes up before the comparison, so quitAfter = 4 asks during the fourth frame.
    if (++frames == quitAfter) engine::Application::Quit(3);
  }
  void OnPaused(bool paused) override { seen.push_back(paused ? "paused" : "resumed"); }
  void OnQuitting() override { seen.push_back("quitting"); }
};

class EngineRunTest : public engine::testing::EngineTest {};

TEST_F(EngineRunTest, RunEndsAfterTheFrameThatAskedToQuitAndReturnsItsCode) {
  auto* app = engine::Object::Create("App")->AddComponent<Lifecycle>();
  app->quitAfter = 4;
  engine::Application::Quit(3);    // a second request keeps the first code...
  engine::testing::ResetEngine();  // ...but a reset forgets it
  // The component is made again because the run below starts from the engine as the reset left it.
  app = engine::Object::Create("App")->AddComponent<Lifecycle>();
  app->quitAfter = 4;

  // The quit request comes in the middle of frame 4, yet that frame is finished and counted before
  // Run returns the code 3.
  EXPECT_EQ(engine::Engine::Run(), 3);
  EXPECT_EQ(app->frames, 4);
  EXPECT_EQ(engine::Time::FrameCount(), 4u);
  EXPECT_EQ(app->seen, (std::vector<std::string>{"quitting"}));
  // Run has already sent the notification, so this call must add nothing to seen.
  engine::Engine::SendQuitNotification();  // once only
  EXPECT_EQ(app->seen.size(), 1u);
}

TEST_F(EngineRunTest, AFrameLimitEndsTheRunWithoutAQuitRequestAndAFixedRatePacesIt) {
  engine::Application::Quit(7);
  engine::Application::Quit(9);
  EXPECT_EQ(engine::Application::ExitCode(), 7);
  // Without this reset the request with code 7 would still be pending, and the run below could not
  // show that a frame limit alone returns 0.
  engine::testing::ResetEngine();

  auto* app = engine::Object::Create("App")->AddComponent<Lifecycle>();
  double started = engine::Time::RealTime();
  EXPECT_EQ(engine::Engine::Run({.frameLimit = 5, .frameRate = 100}), 0);
  EXPECT_EQ(app->frames, 5);
  // At 100 frames a second a frame lasts 10 ms; five frames have four gaps between them, hence
  // 0.04 s. Only a lower bound is checked, as a busy machine may take longer.
  EXPECT_GE(engine::Time::RealTime() - started, 0.04);  // four waits of 10 ms at least
}

// Both objects carry the same component, so the only difference between them is that one is
// inactive when the pause is sent.
TEST_F(EngineRunTest, PauseReachesComponentsOfActiveObjectsOnly) {
  auto* shown = engine::Object::Create("Shown")->AddComponent<Lifecycle>();
  auto* hidden = engine::Object::Create("Hidden")->AddComponent<Lifecycle>();
  hidden->GetObject().SetActive(false);
  engine::Engine::Pause(true);
  engine::Engine::Pause(false);
  EXPECT_EQ(shown->seen, (std::vector<std::string>{"paused", "resumed"}));
  EXPECT_TRUE(hidden->seen.empty());
}

}  // namespace

// The shared task host.
#include <gtest/gtest.h>

#include "Log/Log.h"
#include "Utility/CoroutineRunner.h"
#include "engine/core/Engine.h"
#include "engine/core/Scenes.h"
#include "engine/core/TestSupport.h"

namespace {

// The count goes up before each wait, so the first tick falls inside StartTask itself and each
// later one in a frame. The loop has no end: the task stops only with its host, and the counter
// must outlive it.
engine::Task<> Ticker(int* ticks) {
  for (;;) {
    ++*ticks;
    co_await engine::NextFrame();
  }
}

struct Starter : engine::Component {};

class CoroutineRunnerTest : public engine::testing::EngineTest {
 protected:
  void TearDown() override { EngineTest::TearDown(); }
};

// The Starter object marks the Level scene, and its absence after the second load proves that the
// scene was unloaded. The ticks must go on regardless.
TEST_F(CoroutineRunnerTest, TasksOnTheRunnerOutliveTheirStarterAndSurviveSceneLoads) {
  int ticks = 0;
  engine::Scenes::Register("Level", [&] {
    engine::Object::Create("Starter")->AddComponent<Starter>();
    Wrenfel::CoroutineRunner::Instance()->StartTask(Ticker(&ticks));
  });
  engine::Scenes::Register("Other", [] {});
  engine::Scenes::Load("Level");
  engine::Engine::Step();
  engine::Scenes::Load("Other");
  engine::Engine::Step(2);
  EXPECT_EQ(engine::FindObject("Starter"), nullptr);
  EXPECT_EQ(ticks, 3);  // the first step, then frames 2 and 3
}

TEST_F(CoroutineRunnerTest, ResetStopsEveryTaskOnTheRunnerAndNoOther) {
  auto* runner = Wrenfel::CoroutineRunner::Instance();
  auto* elsewhere = engine::Object::Create("Elsewhere")->AddComponent<Starter>();
  int first = 0, second = 0, other = 0;
  auto a = runner->StartTask(Ticker(&first));
  auto b = Wrenfel::CoroutineRunner::Instance()->StartTask(Ticker(&second));
  elsewhere->StartTask(Ticker(&other));
  engine::Engine::Step();
  runner->Reset();
  engine::Engine::Step(2);
  EXPECT_TRUE(a.Stopped());
  EXPECT_TRUE(b.Stopped());
  // One tick at the start and one in the single step before Reset; the two later steps add none.
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 2);
  // This task is on another component, so it also ticks in the two steps after Reset: 1 + 1 + 2.
  EXPECT_EQ(other, 4);
  EXPECT_EQ(runner->RunningTaskCount(), 0u);
  // The runner stays usable.
  runner->StartTask(Ticker(&first));
  EXPECT_EQ(first, 3);
}

}  // namespace

/*
 * Checks WaitForFrame both as something a task awaits and through direct calls to Advance, which
 * returns true while the wait goes on. The first Advance fixes the end frame from the current
 * frame count, and Reset makes the next call fix a new one. Engine::Step is what moves the frame
 * count on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Utility/WaitForFrame.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"

namespace {

struct Host : engine::Component {};

class WaitForFrameTest : public engine::testing::EngineTest {
 protected:
  // Steps until frame `frame` has run.
  void StepTo(std::uint64_t frame) {
    while (engine::Time::FrameCount() < frame) engine::Engine::Step();
  }
};

TEST_F(WaitForFrameTest, AWaitOfThreeFromFrame100EndsIn103AndAgainIn106) {
  std::vector<std::uint64_t> resumed;
  Wrenfel::WaitForFrame three(3);
  // The coroutine reaches its captures through this lambda object, so body must stay alive until
  // the task has finished.
  auto body = [&]() -> engine::Task<> {
    co_await three;
    resumed.push_back(engine::Time::FrameCount());
    co_await three;  // the same object again, at once
    resumed.push_back(engine::Time::FrameCount());
  };
  struct Starter : engine::Component {
    std::function<void()> start;
    void OnFrame() override {
      if (engine::Time::FrameCount() == 100) start();
    }
  };
  auto* object = engine::Object::Create("host");
  auto* host = object->AddComponent<Host>();
  object->AddComponent<Starter>()->start = [&] { host->StartTask(body()); };
  // 100 + 3 is 103, so nothing may have resumed by 102. The second wait starts in 103 and ends in
  // 106.
  StepTo(102);
  EXPECT_TRUE(resumed.empty());
  StepTo(103);
  EXPECT_EQ(resumed, (std::vector<std::uint64_t>{103}));
  StepTo(110);
  EXPECT_EQ(resumed, (std::vector<std::uint64_t>{103, 106}));
}

TEST_F(WaitForFrameTest, ZeroOrLessDoesNotWaitAndResetStartsANewWait) {
  for (int n : {0, -5}) {
    Wrenfel::WaitForFrame none(n);
    EXPECT_FALSE(none.Advance()) << n;
    EXPECT_FALSE(none.Advance()) << n;
  }
  EXPECT_FALSE(Wrenfel::WaitForFrame(1).Current().has_value());

  Wrenfel::WaitForFrame two(2);
  EXPECT_TRUE(two.Advance());  // frame 0: ends at 2
  engine::Engine::Step();
  two.Reset();
  EXPECT_TRUE(two.Advance());  // frame 1: a new wait, ends at 3
  engine::Engine::Step();
  // This is frame 2, where the first wait would have ended; true shows that Reset moved the end to
  // 3.
  EXPECT_TRUE(two.Advance());
  engine::Engine::Step();
  EXPECT_FALSE(two.Advance());
}

}  // namespace

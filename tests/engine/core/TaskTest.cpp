// Frame-stepped tasks: waits, values, errors and the stop rules.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"

namespace {

// Has no behaviour of its own; it only gives the tasks a component to belong to.
struct Host : engine::Component {};

// Counts the frames it lives through, one step per frame.
engine::Task<> Ticker(int* ticks) {
  // Never ends by itself. The count goes up before the wait, and the first step runs inside
  // StartTask, so after n frames an undisturbed ticker stands at n + 1. The int is written on each
  // step and must live as long as the task is being stepped.
  for (;;) {
    ++*ticks;
    co_await engine::NextFrame();
  }
}

class TaskTest : public engine::testing::EngineTest {
 protected:
  Host* NewHost(const std::string& name = "host") {
    return engine::Object::Create(name)->AddComponent<Host>();
  }
};

TEST_F(TaskTest, TheFirstStepRunsAtOnceAndEachWaitResumesInItsFrame) {
  std::vector<std::string> steps;
  bool flag = false;
  // Kept in a named variable because a coroutine lambda's captures live in the lambda object, not
  // in the coroutine frame. Calling a temporary lambda with captures would leave them dangling at
  // the first resumption.
  auto body = [&]() -> engine::Task<> {
    steps.push_back("first " + std::to_string(engine::Time::FrameCount()));
    co_await engine::NextFrame();
    steps.push_back("next " + std::to_string(engine::Time::FrameCount()));
    co_await engine::Until([&] { return flag; });
    steps.push_back("condition " + std::to_string(engine::Time::FrameCount()));
    co_await engine::Until([] { return true; });  // already true: no frame passes
    co_await engine::EndOfFrame();
    steps.push_back("end " + std::to_string(engine::Time::FrameCount()));
  };
  auto handle = NewHost()->StartTask(body());
  EXPECT_EQ(steps, (std::vector<std::string>{"first 0"}));
  engine::Engine::Step();  // 1: next frame
  engine::Engine::Step();  // 2: condition false
  // Set between the second and third frame, so the test made in frame 3 is the first to see it.
  flag = true;
  engine::Engine::Step();  // 3: condition true, then the end of frame 3
  EXPECT_EQ(steps, (std::vector<std::string>{"first 0", "next 1", "condition 3", "end 3"}));
  EXPECT_TRUE(handle.Completed());
}

TEST_F(TaskTest, RealSecondsFollowTheRealClockNotTheFrameCount) {
  // The wait begins at 100 and is due at 101.5. Five frames at 101 do not end it; one frame at
  // exactly 101.5 does, so the limit is inclusive. These values are exact in binary, so rounding
  // plays no part.
  double now = 100;
  engine::Time::SetRealClock([&] { return now; });
  bool resumed = false;
  auto body = [&]() -> engine::Task<> {
    co_await engine::WaitRealSeconds(1.5);
    resumed = true;
  };
  NewHost()->StartTask(body());
  now = 101;
  engine::Engine::Step(5);
  EXPECT_FALSE(resumed);
  now = 101.5;
  engine::Engine::Step();
  EXPECT_TRUE(resumed);
}

TEST_F(TaskTest, AStepSequenceIsAdvancedAtOnceThenOncePerFrame) {
  struct Countdown : engine::StepSequence {
    int left;
    int advances = 0;
    explicit Countdown(int n) : left(n) {}
    bool Advance() override {
      ++advances;
      // Compares before it decrements. Starting from 2, the calls return true, true, false: one
      // inside StartTask, one in frame 1 and one in frame 2, where the task resumes. That gives 3
      // advances, and the third Step adds none.
      return left-- > 0;
    }
  };
  // Awaited as a named object, and its own counters move, so the test can read them while the wait
  // goes on and after it.
  Countdown countdown(2);
  std::uint64_t resumedIn = 0;
  auto body = [&]() -> engine::Task<> {
    co_await countdown;
    resumedIn = engine::Time::FrameCount();
  };
  NewHost()->StartTask(body());
  EXPECT_EQ(countdown.advances, 1);
  engine::Engine::Step(3);
  EXPECT_EQ(countdown.advances, 3);
  EXPECT_EQ(resumedIn, 2u);
}

TEST_F(TaskTest, AnAwaitedTaskRunsInlineAndHandsBackItsValueOrItsError) {
  auto twice = [](int n) -> engine::Task<int> {
    co_await engine::NextFrame();
    co_return n * 2;
  };
  auto failing = []() -> engine::Task<int> {
    co_await engine::NextFrame();
    throw std::runtime_error("inner failed");
  };
  std::vector<std::string> seen;
  auto outer = [&]() -> engine::Task<> {
    // The inner task starts in frame 0 and ends in frame 1, and the outer one goes on within that
    // same frame. failing() therefore also starts in frame 1 and throws in frame 2, so two Steps
    // are enough.
    int v = co_await twice(21);
    seen.push_back("value " + std::to_string(v) + " in frame " + std::to_string(engine::Time::FrameCount()));
    try {
      // The inner exception comes out of co_await, where an ordinary catch takes it. The outer
      // task then ends normally and its handle reads Completed, not Failed.
      co_await failing();
    } catch (const std::runtime_error& e) {
      seen.push_back(std::string("caught ") + e.what());
    }
  };
  auto handle = NewHost()->StartTask(outer());
  engine::Engine::Step(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"value 42 in frame 1", "caught inner failed"}));
  EXPECT_TRUE(handle.Completed());
}

TEST_F(TaskTest, AwaitingAHandleResumesWhenThatTaskEndsInAnyWay) {
  auto* worker = NewHost("worker");
  auto* watcher = NewHost("watcher");
  int ticks = 0;
  auto watched = worker->StartTask(Ticker(&ticks));
  std::vector<std::string> seen;
  // The handle is taken by value, so it lives in the coroutine frame and can still be asked how
  // the task ended.
  auto watch = [&](engine::TaskHandle target) -> engine::Task<> {
    co_await target;
    seen.push_back(target.Stopped() ? "stopped" : "ended");
  };
  watcher->StartTask(watch(watched));
  engine::Engine::Step(2);
  EXPECT_TRUE(seen.empty());
  // The watcher resumes inside Stop itself; no Step lies between this line and the check.
  watched.Stop();
  EXPECT_EQ(seen, (std::vector<std::string>{"stopped"}));
  // An ended task is awaited without a wait.
  watcher->StartTask(watch(watched));
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(TaskTest, StopRules) {
  // One way of interfering with a running task. act gets the host, a second component on the same
  // object, and a component on another object; the flags say which of the first two tickers must
  // stop.
  struct Case {
    const char* what;
    void (*act)(Host* host, Host* sibling, Host* elsewhere);
    bool hostStops, siblingStops;
  };
  const Case cases[] = {
      {"the host is destroyed", [](Host* h, Host*, Host*) { engine::Destroy(h); }, true, false},
      {"the host object is deactivated", [](Host* h, Host*, Host*) { h->GetObject().SetActive(false); }, true,
       true},
      {"a parent object is deactivated",
       [](Host* h, Host*, Host* e) {
         // The host's object is not deactivated itself, only the parent it has just been given.
         // Both components on it must stop all the same.
         h->GetTransform().SetParent(&e->GetTransform());
         e->GetObject().SetActive(false);
       },
       true, true},
      {"stop all on the host", [](Host* h, Host*, Host*) { h->StopAllTasks(); }, true, false},
      {"the host is only disabled", [](Host* h, Host*, Host*) { h->SetEnabled(false); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the objects and tasks of the previous case, so each case counts from a fresh engine.
    engine::testing::ResetEngine();
    auto* object = engine::Object::Create("object");
    auto* host = object->AddComponent<Host>();
    auto* sibling = object->AddComponent<Host>();  // same object, other component
    auto* elsewhere = NewHost("elsewhere");
    int hostTicks = 0, siblingTicks = 0, elsewhereTicks = 0;
    auto hostTask = host->StartTask(Ticker(&hostTicks));
    sibling->StartTask(Ticker(&siblingTicks));
    elsewhere->StartTask(Ticker(&elsewhereTicks));
    engine::Engine::Step();
    c.act(host, sibling, elsewhere);
    // An undisturbed ticker reaches 5: one in StartTask, one in the first Step and three here. One
    // stopped by act stays at 2, hence the comparisons with 5 below.
    engine::Engine::Step(3);
    EXPECT_EQ(hostTask.Stopped(), c.hostStops);
    EXPECT_EQ(hostTicks < 5, c.hostStops);
    EXPECT_EQ(siblingTicks < 5, c.siblingStops);
    // In that case "elsewhere" is the deactivated parent, so its own ticker stops as well and
    // cannot serve as the undisturbed one.
    if (std::string(c.what) != "a parent object is deactivated") {
      EXPECT_EQ(elsewhereTicks, 5);
    }
  }
}

TEST_F(TaskTest, ATaskStoppedDuringItsOwnStepFinishesTheStepAndEndsAtItsNextWait) {
  auto* host = NewHost();
  std::vector<std::string> seen;
  auto body = [&]() -> engine::Task<> {
    co_await engine::NextFrame();
    // Asks for a stop from inside the step being run. A coroutine may only be destroyed while it
    // is suspended, so the stop has to wait for the next co_await.
    host->GetObject().SetActive(false);
    seen.push_back("after deactivation");  // the step goes on
    co_await engine::NextFrame();
    seen.push_back("never");
  };
  auto handle = host->StartTask(body());
  engine::Engine::Step(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"after deactivation"}));
  EXPECT_TRUE(handle.Stopped());
  // The object is inactive but not destroyed, so host can still be asked.
  EXPECT_EQ(host->RunningTaskCount(), 0u);
}

TEST_F(TaskTest, AThrowingTaskEndsAloneAndReportsToTheConsole) {
  engine::testing::ConsoleCapture console;
  auto* host = NewHost("thrower");
  int ticks = 0;
  host->StartTask(Ticker(&ticks));
  auto body = []() -> engine::Task<> {
    co_await engine::NextFrame();
    throw std::runtime_error("task failed");
  };
  auto failed = host->StartTask(body());
  // An error from a wait's own test is raised inside the task too.
  auto badCondition = host->StartTask([]() -> engine::Task<> {
    bool first = true;
    co_await engine::Until([&]() -> bool {
      // The assignment is also the return value: the first test clears the flag and yields false,
      // so the task suspends. The second test, a frame later, throws.
      if (first) return first = false;
      throw std::runtime_error("condition failed");
    });
  }());
  engine::Engine::Step(3);
  EXPECT_TRUE(failed.Failed());
  EXPECT_TRUE(badCondition.Failed());
  // One step at the start and three frames: the ticker on the same host was not disturbed by the
  // two failures.
  EXPECT_EQ(ticks, 4);
  auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // Both tasks fail in frame 1 and are reported in the order they were started.
  EXPECT_EQ(lines[0].message, "task failed");
  EXPECT_EQ(lines[0].type, engine::LogType::Exception);
  EXPECT_NE(lines[0].stackTrace.find("thrower"), std::string::npos);
  EXPECT_EQ(lines[1].message, "condition failed");
}

TEST_F(TaskTest, AnInactiveHostRefusesToStartATask) {
  engine::testing::ConsoleCapture console;
  auto* host = NewHost("sleeper");
  host->GetObject().SetActive(false);
  bool ran = false;
  auto body = [&]() -> engine::Task<> {
    ran = true;
    co_return;
  };
  // Calling body() only creates the task, and StartTask would run its first step. The refusal
  // comes before that, so ran stays false and the handle reads Stopped.
  auto handle = host->StartTask(body());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(handle.Stopped());
  EXPECT_EQ(console.Count(engine::LogType::Error, "\"sleeper\" is inactive"), 1u);
}

TEST_F(TaskTest, ResettingTheEngineDropsSuspendedTasksAndTheirLocals) {
  // A local of the coroutine. Its destructor runs when the suspended frame is destroyed, which
  // makes that moment visible from outside.
  struct Witness {
    bool* gone;
    ~Witness() { *gone = true; }
  };
  bool gone = false;
  auto body = [&]() -> engine::Task<> {
    Witness witness{&gone};
    // Can never come true, so the task cannot end by running on; only dropping its frame destroys
    // the witness.
    co_await engine::Until([] { return false; });
  };
  NewHost()->StartTask(body());
  engine::Engine::Step();
  EXPECT_FALSE(gone);
  engine::testing::ResetEngine();
  EXPECT_TRUE(gone);
}

TEST_F(TaskTest, AConditionIsKeptInItsWaitAndWhatItOwnsIsReleasedOnce) {
  auto state = std::make_shared<int>(0);
  auto body = [](std::shared_ptr<int> shared) -> engine::Task<> {
    const auto started = [shared] { return *shared > 0; };  // owns a share: named, then handed over
    co_await engine::Until(started);
    // Capturing by reference adds no share, so during this wait three remain: state, the parameter
    // and the named condition.
    co_await engine::Until([&shared] { return *shared > 1; });  // built in place: by reference
  };
  auto handle = NewHost()->StartTask(body(state));
  EXPECT_EQ(state.use_count(), 4);  // here, the task's parameter, the named condition, its copy in the wait
  *state = 1;
  engine::Engine::Step();
  EXPECT_EQ(state.use_count(), 3);  // the first wait has ended and released its copy, once
  *state = 2;
  engine::Engine::Step();
  EXPECT_TRUE(handle.Completed());
  // Completion destroyed the coroutine frame with its parameter and named condition, even though
  // handle is still in scope.
  EXPECT_EQ(state.use_count(), 1);
}

}  // namespace

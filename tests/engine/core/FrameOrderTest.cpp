// The frame table of docs/frame-order.md, checked call by call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/MessageQueue.h"
#include "engine/core/Scenes.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"

namespace {

// The one list that recorders, hooks and the scene builder append to, so its order is the order of
// the calls. It outlives each test and is cleared in SetUp.
std::vector<std::string> trace;

// Appends its tag and the name of each call to trace. The tag tells apart several recorders,
// including two on the same object.
class Recorder : public engine::Component {
 public:
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}

  // The text after co_await reads tag_ when the task resumes, so the component has to be alive at
  // that point.
  engine::Task<> NextFrameTask() {
    co_await engine::NextFrame();
    trace.push_back(tag_ + " next-frame task");
  }
  engine::Task<> EndOfFrameTask() {
    co_await engine::EndOfFrame();
    trace.push_back(tag_ + " end-of-frame task");
  }

 protected:
  void OnCreated() override {
    trace.push_back(tag_ + " created");
    // The two methods are found by name: "Ping" through MessageQueue and "Later" through
    // CallLater. The names must match those used in the tests.
    ExposeMethod("Ping", [this](const std::string& text) { trace.push_back(tag_ + " message " + text); });
    ExposeMethod("Later", [this] { trace.push_back(tag_ + " delayed call"); });
  }
  void OnEnabled() override { trace.push_back(tag_ + " enabled"); }
  void OnStarted() override { trace.push_back(tag_ + " start"); }
  void OnFrame() override { trace.push_back(tag_ + " frame"); }
  void OnGuiPass() override { trace.push_back(tag_ + " gui"); }
  void OnDisabled() override { trace.push_back(tag_ + " disabled"); }
  void OnDestroying() override { trace.push_back(tag_ + " destroyed"); }

 private:
  std::string tag_;
};

class FrameOrderTest : public engine::testing::EngineTest {
 protected:
  // The base SetUp comes first, so the fixed delta is set on a prepared engine. With 0.1 s per
  // frame, time in these tests does not depend on the speed of the machine.
  void SetUp() override {
    EngineTest::SetUp();
    trace.clear();
    engine::Time::SetFixedDelta(0.1);
  }
};

TEST_F(FrameOrderTest, OneFrameRunsEveryPhaseInTheDocumentedOrder) {
  auto* keeper = engine::Object::Create("Keeper");
  // Both objects must outlast the scene load at the start of frame 2, or they could not record the
  // phases after it.
  engine::KeepAcrossSceneLoads(keeper);
  auto* old = keeper->AddComponent<Recorder>("old");
  auto* victim = engine::Object::Create("Victim");
  engine::KeepAcrossSceneLoads(victim);
  victim->AddComponent<Recorder>("victim");
  engine::Engine::Step();  // frame 1: both start and run
  trace.clear();

  // Everything that frame 2 has to do is asked for between the frames.
  engine::Scenes::Register("Next", [] { trace.push_back("scene built"); });
  engine::Scenes::Load("Next");
  engine::AddFrameHook([] { trace.push_back("hook"); });
  engine::MessageQueue::Post("Keeper", "Ping", "hello");
  old->StartTask(old->NextFrameTask());
  old->StartTask(old->EndOfFrameTask());
  // A delay of 0.05 s is shorter than the 0.1 s step, so the call falls due within frame 2.
  old->CallLater("Later", 0.05);
  keeper->AddComponent<Recorder>("new");  // created now, started in frame 2
  // This only asks for destruction: victim still gets its frame and GUI calls in frame 2 and goes
  // at the very end.
  engine::Destroy(victim);
  // Adding "new" records its creation and enabling at once; they are dropped here so that only
  // frame 2 is compared.
  trace.clear();

  engine::Engine::Step();
  EXPECT_EQ(engine::Time::FrameCount(), 2u);
  // Note that "new" gets the message before its start call, since messages are delivered ahead of
  // starts. Both recorders on Keeper receive it, while victim does not, as the message names
  // another object.
  const std::vector<std::string> expected = {
      "scene built",      "hook",      "old message hello", "new message hello",     "new start",
      "old frame",        "new frame", "victim frame",      "old delayed call",      "old next-frame task",
      "old gui",          "new gui",   "victim gui",        "old end-of-frame task", "victim disabled",
      "victim destroyed",
  };
  EXPECT_EQ(trace, expected);
}

// Starts both waits from inside a frame call, where "next frame" and "end of frame" have to fall
// in different frames.
TEST_F(FrameOrderTest, WaitsAskedForDuringAFrameResumeWhereTheTableSays) {
  struct Asker : engine::Component {
    Recorder* recorder = nullptr;
    void OnFrame() override {
      // Asks in frame 1 only; otherwise frame 2 would start two more tasks and its trace would
      // gain an end-of-frame entry.
      if (engine::Time::FrameCount() != 1) return;
      trace.push_back("asking");
      recorder->StartTask(recorder->NextFrameTask());   // not this frame: the next one
      recorder->StartTask(recorder->EndOfFrameTask());  // this frame's end
    }
  };
  auto* object = engine::Object::Create("Object");
  auto* recorder = object->AddComponent<Recorder>("r");
  // Added after the recorder, so "asking" comes after "r frame" in the trace.
  object->AddComponent<Asker>()->recorder = recorder;
  trace.clear();

  engine::Engine::Step();
  EXPECT_EQ(trace,
            (std::vector<std::string>{"r start", "r frame", "asking", "r gui", "r end-of-frame task"}));
  trace.clear();
  engine::Engine::Step();
  // The next-frame task resumes between the frame calls and the GUI pass, and the end-of-frame
  // task does not run a second time.
  EXPECT_EQ(trace, (std::vector<std::string>{"r frame", "r next-frame task", "r gui"}));
}

TEST_F(FrameOrderTest, TheCountersAndClocksAdvanceOncePerFrame) {
  double real = 5.0;
  // The clock reads the local variable by reference, so an assignment to real moves the time.
  engine::Time::SetRealClock([&] { return real; });
  EXPECT_EQ(engine::Time::FrameCount(), 0u);
  engine::Engine::Step();
  engine::Engine::Step();
  EXPECT_EQ(engine::Time::FrameCount(), 2u);
  // Two steps of 0.1 s each, although the real clock stood still at 5.0.
  EXPECT_DOUBLE_EQ(engine::Time::GameTime(), 0.2);
  EXPECT_DOUBLE_EQ(engine::Time::RealTime(), 5.0);  // the game clock does not drive the real one

  // Without a fixed delta the game clock follows real time between frames, at most MaxDelta.
  engine::Time::SetFixedDelta(0);
  real = 5.05;
  engine::Engine::Step();
  // Real time went from 5.0 to 5.05 between the steps. The tolerance absorbs the rounding of that
  // subtraction.
  EXPECT_NEAR(engine::Time::Delta(), 0.05, 1e-9);
  // A jump of almost 50 s, as after a long stall, must be cut to MaxDelta.
  real = 50;
  engine::Engine::Step();
  EXPECT_DOUBLE_EQ(engine::Time::Delta(), engine::Time::MaxDelta);
}

TEST_F(FrameOrderTest, AFrameHookRemovedByAnotherIsNotCalledAndAThrowingHookIsReported) {
  engine::testing::ConsoleCapture console;
  int second = 0;
  // Filled in only after the first hook is added. That hook captures it by reference, so it reads
  // the real id when the frame runs.
  int secondId = 0;
  engine::AddFrameHook([&] {
    engine::RemoveFrameHook(secondId);
    throw std::runtime_error("hook failed");
  });
  secondId = engine::AddFrameHook([&] { ++second; });
  int third = 0;
  engine::AddFrameHook([&] { ++third; });
  engine::Engine::Step();
  engine::Engine::Step();
  // The second hook was registered when the frame began and still must not run, because an earlier
  // hook removed it.
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 2);
  // Twice in two frames: a hook that throws is reported and stays registered, and the third hook
  // still ran each time.
  EXPECT_EQ(console.Count(engine::LogType::Exception, "hook failed"), 2u);
}

TEST_F(FrameOrderTest, StepInsideAFrameIsRefused) {
  // Catches the error inside its own frame call, so the refusal is seen here and the outer frame
  // goes on normally.
  struct Nested : engine::Component {
    bool refused = false;
    void OnFrame() override {
      try {
        engine::Engine::Step();
      } catch (const std::logic_error&) {
        refused = true;
      }
    }
  };
  auto* nested = engine::Object::Create()->AddComponent<Nested>();
  engine::Engine::Step();
  EXPECT_TRUE(nested->refused);
  // The refused call must not advance the counter: only the outer frame counts.
  EXPECT_EQ(engine::Time::FrameCount(), 1u);
}

}  // namespace

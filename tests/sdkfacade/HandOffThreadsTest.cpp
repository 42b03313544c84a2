// The hand-off from many plain threads at once, the way the Java side's threads reach it (results
// posted through RunMain while the main thread steps frames): every action runs once, on the main
// thread, and each thread's actions in the order it posted them. No JVM, so the ThreadSanitizer run
// covers it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"
#include "sdkfacade/BaseAdCenter.h"
#include "sdkfacade/HandOff.h"
#include "sdkfacade/SdkFuc.h"

namespace {

using engine::Time;

constexpr int kThreads = 8;
constexpr int kPosts = 2000;

// What the actions saw, on the main thread only (they check that they ran there).
struct Record {
  std::thread::id mainThread = std::this_thread::get_id();
  bool offMain = false;
  // ran[t]: the indices of thread t's actions, in the order they ran.
  std::vector<std::vector<int>> ran = std::vector<std::vector<int>>(kThreads);
  std::vector<std::uint64_t> mainPostFrames, mainRunFrames, centreAnswerFrames;

  std::function<void()> Action(int thread, int index) {
    return [this, thread, index] {
      offMain |= std::this_thread::get_id() != mainThread;
      ran[thread].push_back(index);
    };
  }
  void ExpectEachOnceInOrder() const {
    EXPECT_FALSE(offMain);
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(ran[t].size(), static_cast<std::size_t>(kPosts)) << "thread " << t;
      for (int i = 0; i < kPosts; ++i) ASSERT_EQ(ran[t][i], i) << "thread " << t;
    }
  }
};

// Starts the posting threads; each posts its actions through RunMain, through the callback
// shape the centres hand to Java (code and text, moved to the main thread), or alternately.
// Given the main thread's frame counter, a thread waits for the next frame after each burst, so
// that its posts fall across many frames.
std::vector<std::thread> StartPosters(Record& record, std::atomic<int>& finished,
                                      const std::atomic<int>* frames = nullptr) {
  constexpr int kBurst = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&record, &finished, frames, t] {
      for (int i = 0; i < kPosts; ++i) {
        if (frames != nullptr && i % kBurst == 0) {
          const int seen = frames->load();
          while (frames->load() == seen) std::this_thread::yield();
        }
        if ((t + i) % 2 == 0) {
          Sdk::SdkFuc::RunMain(record.Action(t, i));
        } else {
          // A Java thread's result: the caller's callback runs on the main thread with the value.
          Sdk::NativeCallback callback = [&record, t](int code, const std::string&) {
            record.Action(t, code)();
          };
          Sdk::SdkFuc::RunMain([callback, i] { callback(i, "value"); });
        }
      }
      finished.fetch_add(1);
    });
  return threads;
}

class HandOffThreadsTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Sdk::HandOff::EnsurePump();
  }
};

TEST_F(HandOffThreadsTest, ActionsPostedBetweenFramesAllRunInTheNextFrame) {
  StepFrames(1);
  Record record;
  std::atomic<int> finished{0};
  for (auto& thread : StartPosters(record, finished)) thread.join();
  EXPECT_EQ(Sdk::HandOff::Pending(), static_cast<std::size_t>(kThreads * kPosts));
  for (const auto& ran : record.ran) EXPECT_TRUE(ran.empty()) << "nothing before the frame";
  StepFrames(1);
  record.ExpectEachOnceInOrder();
  EXPECT_EQ(Sdk::HandOff::Pending(), 0u);
  StepFrames(2);
  record.ExpectEachOnceInOrder();  // and nothing again later
}

// Posts from the main thread during each frame, beside the other threads' posts: one action
// through RunMain, and one centre call, which without a Java side answers through the hand-off.
struct MainPoster : engine::Component {
  Record* record = nullptr;
  std::atomic<int> frames{0};
  void OnFrame() override {
    frames.fetch_add(1);
    record->mainPostFrames.push_back(Time::FrameCount());
    Sdk::SdkFuc::RunMain([record = record] { record->mainRunFrames.push_back(Time::FrameCount()); });
    Sdk::BaseAdCenter::Instance()->OpenRewardVideoAd(
        "v", [record = record](int code, const std::string& text) {
          if (code == 2 && text == Sdk::kNoJavaSide) record->centreAnswerFrames.push_back(Time::FrameCount());
        });
  }
};

TEST_F(HandOffThreadsTest, WhileTheMainThreadStepsFramesNoneIsLostNoneRunsTwice) {
  Record record;
  auto* poster = engine::Object::Create("main poster")->AddComponent<MainPoster>();
  poster->record = &record;
  std::atomic<int> finished{0};
  auto threads = StartPosters(record, finished, &poster->frames);
  // The pump runs while the threads post: the main thread's own posts wait a frame each and are
  // put back in front of what the threads posted meanwhile.
  ASSERT_TRUE(StepUntil([&] { return finished.load() == kThreads; }, "the posting threads"));
  for (auto& thread : threads) thread.join();
  engine::Destroy(&poster->GetObject());
  StepFrames(2);
  record.ExpectEachOnceInOrder();
  EXPECT_EQ(Sdk::HandOff::Pending(), 0u);
  // Each main-thread post ran once, in the frame after the one that posted it.
  ASSERT_FALSE(Sdk::HandOff::JavaSideBound());
  EXPECT_EQ(record.mainRunFrames.size(), record.mainPostFrames.size());
  EXPECT_EQ(record.centreAnswerFrames.size(), record.mainPostFrames.size());
  for (std::size_t i = 0; i < record.mainPostFrames.size(); ++i) {
    ASSERT_EQ(record.mainRunFrames.at(i), record.mainPostFrames[i] + 1) << i;
    ASSERT_EQ(record.centreAnswerFrames.at(i), record.mainPostFrames[i] + 1) << i;
  }
}

}  // namespace

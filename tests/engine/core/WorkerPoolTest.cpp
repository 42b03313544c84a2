#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/WorkerPool.h"

namespace engine {
namespace {

class WorkerPoolTest : public ::testing::Test {
 protected:
  void TearDown() override { WorkerPool::ResetForTests(); }
};

// Occupies every pool thread until Release, so that jobs posted meanwhile wait in the queue.
class BusyPool {
 public:
  BusyPool() {
    for (unsigned i = 0; i < WorkerPool::ThreadCount(); ++i) {
      WorkerPool::Post([this] {
        started_.fetch_add(1);
        started_.notify_all();
        release_.wait(false);
      });
    }
    for (int now = started_.load(); now < static_cast<int>(WorkerPool::ThreadCount()); now = started_.load())
      started_.wait(now);
  }
  // The busy jobs read release_ after they wake, so the pool must be idle before it goes.
  ~BusyPool() {
    Release();
    WorkerPool::WaitIdle();
  }
  void Release() {
    release_.store(true);
    release_.notify_all();
  }

 private:
  std::atomic<int> started_{0};
  std::atomic<bool> release_{false};
};

TEST_F(WorkerPoolTest, JobsRunOffTheCallingThreadAndWaitIdleSeesThemAllEnd) {
  ASSERT_GE(WorkerPool::ThreadCount(), 2u);
  std::atomic<int> done{0};
  std::atomic<bool> onCaller{false};
  const std::thread::id caller = std::this_thread::get_id();
  for (int i = 0; i < 1000; ++i) {
    WorkerPool::Post([&] {
      if (std::this_thread::get_id() == caller) onCaller = true;
      done.fetch_add(1);
    });
  }
  WorkerPool::WaitIdle();
  EXPECT_EQ(done.load(), 1000);
  EXPECT_FALSE(onCaller.load());
}

TEST_F(WorkerPoolTest, AResetJoinsTheThreadsAndTheNextJobStartsThemAgain) {
  std::atomic<int> done{0};
  WorkerPool::Post([&] { done.fetch_add(1); });
  WorkerPool::ResetForTests();  // waits for the job
  EXPECT_EQ(done.load(), 1);
  WorkerPool::ResetForTests();  // nothing to wait for
  WorkerPool::Post([&] { done.fetch_add(1); });
  WorkerPool::WaitIdle();
  EXPECT_EQ(done.load(), 2);
}

TEST_F(WorkerPoolTest, AStrandRunsItsJobsOneAtATimeInOrder) {
  WorkerStrand strand;
  std::vector<int> order;  // touched only by the strand's jobs
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 500; ++i) {
    strand.Post([&, i] {
      if (inside.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      inside.fetch_sub(1);
    });
  }
  strand.Wait();
  EXPECT_FALSE(overlapped.load());
  ASSERT_EQ(order.size(), 500u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
}

TEST_F(WorkerPoolTest, TwoStrandsRunSideBySide) {
  // The first strand's job can only end once the second strand's job has run.
  WorkerStrand first, second;
  std::atomic<bool> secondRan{false};
  first.Post([&] { secondRan.wait(false); });
  second.Post([&] {
    secondRan = true;
    secondRan.notify_all();
  });
  first.Wait();
  second.Wait();
  EXPECT_TRUE(secondRan.load());
}

TEST_F(WorkerPoolTest, CancelDropsTheJobsNotStartedAndTheStrandServesNewOnes) {
  std::atomic<int> ran{0};
  WorkerStrand strand;
  {
    BusyPool busy;
    strand.Post([&] { ran.fetch_add(1); });
    strand.Post([&] { ran.fetch_add(1); });
    strand.Cancel();  // nothing of the strand is running yet
  }
  WorkerPool::WaitIdle();
  EXPECT_EQ(ran.load(), 0);

  strand.Post([&] { ran.fetch_add(10); });
  strand.Wait();
  EXPECT_EQ(ran.load(), 10);
}

TEST_F(WorkerPoolTest, AbandonReturnsWhileAJobRunsAndDropsTheRest) {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  {
    WorkerStrand strand;
    strand.Post([&] {
      entered.store(true);
      entered.notify_all();
      release.wait(false);
      ran.fetch_add(1);
    });
    strand.Post([&] { ran.fetch_add(10); });
    entered.wait(false);
    strand.Abandon();  // and the strand goes, with its first job still running
  }
  release.store(true);
  release.notify_all();
  WorkerPool::WaitIdle();
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace engine

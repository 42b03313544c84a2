// The task host: starting, resuming, ending and stopping frame-stepped tasks.
#include <algorithm>
#include <exception>

#include "engine/core/Console.h"
#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"

namespace engine {
namespace detail {
namespace {

// The waiter pointer is valid only while the leaf's frame exists, so each pass calls Waiting()
// before touching it; the weak leaf keeps an entry from prolonging the task's life.
struct WaitEntry {
  std::weak_ptr<TaskCore> leaf;
  Waiter* waiter;  // lives in the leaf's frame
  std::uint64_t frame;
};

struct Scheduler {
  std::vector<WaitEntry> frameWaits;
  std::vector<WaitEntry> endOfFrameWaits;
  bool tearingDown = false;
};

Scheduler& S() {
  static Scheduler scheduler;
  return scheduler;
}

// The leaf still waits: its frame exists and its task has not ended.
std::shared_ptr<TaskCore> Waiting(const WaitEntry& entry) {
  auto leaf = entry.leaf.lock();
  // A nested leaf can still have its frame after the root task has ended, so the root's state is
  // checked as well.
  if (!leaf || !leaf->frame || leaf->Root()->end != TaskEnd::Running) return nullptr;
  return leaf;
}

void DestroyFrame(TaskCore& root) {
  if (auto frame = std::exchange(root.frame, nullptr)) frame.destroy();
}

// Does nothing when the host component is already gone, since its task list went with it.
void RemoveFromHost(TaskCore& root) {
  auto host = root.hostLife.lock();
  if (!host || !root.host) return;
  auto& tasks = WorldAccess::TasksOf(*root.host);
  std::erase_if(tasks, [&](const std::shared_ptr<TaskCore>& t) { return t.get() == &root; });
}

void WakeWaiters(TaskCore& root) {
  // Moved out first, because driving a waiter runs its code, which may start waiting on this task
  // again and grow the list.
  auto waiters = std::move(root.waiters);
  root.waiters.clear();
  // During a teardown the waiters are dropped without being resumed, so no task code runs in a
  // world that is being emptied.
  if (S().tearingDown) return;
  for (auto& weak : waiters)
    if (auto waiter = weak.lock(); waiter && waiter->frame) Drive(waiter);
}

void Finish(TaskCore& root) {
  // The end state is set before the frame is destroyed and before waiters run: both can lead to
  // code that looks at this task or stops it, and Kill returns at once for a task that is no
  // longer Running.
  root.end = root.error ? TaskEnd::Failed : TaskEnd::Completed;
  if (root.error) {
    std::string where = "in a task";
    if (auto host = root.hostLife.lock(); host && root.host) where += " on " + Describe(*root.host);
    try {
      std::rethrow_exception(root.error);
    } catch (const std::exception& e) {
      Console::Exception(e.what(), where);
    } catch (...) {
      Console::Exception("unknown error", where);
    }
  }
  DestroyFrame(root);
  RemoveFromHost(root);
  WakeWaiters(root);
}

}  // namespace

void SetTearingDown(bool tearingDown) { S().tearingDown = tearingDown; }

// Stamps the wait with the current frame, which RunFrameWaits compares to avoid polling a wait in
// the frame it began.
void Suspend(const std::shared_ptr<TaskCore>& leaf, Waiter* waiter, WaitPoint point) {
  WaitEntry entry{leaf, waiter, Time::FrameCount()};
  (point == WaitPoint::Frame ? S().frameWaits : S().endOfFrameWaits).push_back(entry);
}

// The leaf joins no frame list; WakeWaiters drives it directly when the target ends, so it goes on
// in that same frame.
void AwaitEnd(const std::shared_ptr<TaskCore>& leaf, const std::shared_ptr<TaskCore>& target) {
  target->waiters.push_back(leaf);
}

void Drive(const std::shared_ptr<TaskCore>& leaf) {
  TaskCore* root = leaf->Root();
  // The running check refuses re-entry: a coroutine that is executing must not be resumed again,
  // which could otherwise happen when its own code ends a task it is waited on through.
  if (root->end != TaskEnd::Running || root->running || !leaf->frame) return;
  // Finish and Kill take the core out of the host's list, which may hold the last reference, so
  // one is kept here until they return.
  auto keepRoot = root->shared_from_this();
  auto host = root->hostLife.lock();
  if (!host || host->IsDestroyed()) {
    Kill(*root);
    return;
  }
  root->running = true;
  leaf->frame.resume();
  root->running = false;
  // Finishing wins over a stop asked for during the same step: such a task ends as Completed or
  // Failed, not Stopped.
  if (root->finished)
    Finish(*root);
  else if (root->stopRequested)
    Kill(*root);
}

void Kill(TaskCore& root) {
  if (root.end != TaskEnd::Running) return;
  // A task stopping itself is still executing in its frame, so the frame cannot be destroyed here;
  // Drive sees the flag once resume() returns and calls Kill again.
  if (root.running) {
    root.stopRequested = true;  // it ends at its next wait
    return;
  }
  auto keep = root.shared_from_this();
  root.end = TaskEnd::Stopped;
  DestroyFrame(root);
  RemoveFromHost(root);
  WakeWaiters(root);
}

void RunFrameWaits() {
  auto& s = S();
  // Drive may register new waits, which go into the emptied member list while this loop walks its
  // own copy.
  auto entries = std::move(s.frameWaits);
  s.frameWaits.clear();
  std::vector<WaitEntry> still;
  const auto frame = Time::FrameCount();
  for (auto& entry : entries) {
    // Looked up just before use, because a task resumed earlier in this loop may have stopped this
    // one.
    auto leaf = Waiting(entry);
    if (!leaf) continue;
    // A wait begun in frame 5 is kept untouched by a pass in frame 5 and first polled in frame 6.
    if (entry.frame >= frame) {  // started waiting this frame: it was checked then
      still.push_back(entry);
      continue;
    }
    bool ready;
    try {
      ready = entry.waiter->Ready();
    } catch (...) {
      entry.waiter->error = std::current_exception();  // raised inside the task
      ready = true;
    }
    if (ready)
      Drive(leaf);
    else
      still.push_back(entry);
  }
  // Waits registered by the tasks resumed above come after the ones that were already waiting.
  still.insert(still.end(), s.frameWaits.begin(), s.frameWaits.end());
  s.frameWaits = std::move(still);
}

// Resumes each entry that still waits, whatever Ready() returns, and makes no frame check, so a
// wait begun this frame ends this frame. Waits registered by the resumed tasks stay in the emptied
// list for the next pass.
void RunEndOfFrameWaits() {
  auto& s = S();
  auto entries = std::move(s.endOfFrameWaits);
  s.endOfFrameWaits.clear();
  for (auto& entry : entries)
    if (auto leaf = Waiting(entry)) {
      try {
        entry.waiter->Ready();
      } catch (...) {
        entry.waiter->error = std::current_exception();
      }
      Drive(leaf);
    }
}

void ResetTasks() {
  S().frameWaits.clear();
  S().endOfFrameWaits.clear();
  S().tearingDown = false;
}
namespace {
const ProcessState::Holder holder{"engine::Tasks", ProcessState::Stage::Core, &ResetTasks};
}  // namespace

bool RealSecondsWait::Ready() {
  // The time runs from the first poll, not from construction: with 2 seconds and a first poll at
  // 10.0 the deadline is 12.0, and the first poll at or after 12.0 succeeds. Zero or negative
  // seconds are ready at once.
  if (!deadline_) {
    if (seconds_ <= 0) return true;
    deadline_ = Time::RealTime() + seconds_;
    return false;
  }
  return Time::RealTime() >= *deadline_;
}

}  // namespace detail

void TaskHandle::Stop() const {
  if (core_) detail::Kill(*core_);
}

TaskHandle Component::StartRoot(std::shared_ptr<detail::TaskCore> core) {
  if (IsDestroyed() || !object_ || !object_->ActiveInHierarchy()) {
    std::string why = IsDestroyed() || !object_ ? "has been destroyed" : "is inactive";
    Console::Error("StartTask: the task was not started because " +
                   (object_ ? "the object \"" + object_->Name() + "\"" : std::string("the component")) + " " +
                   why);
    // A refused start still gives back a handle; its task counts as Stopped and its frame is freed
    // without having been driven.
    core->end = detail::TaskEnd::Stopped;
    if (auto frame = std::exchange(core->frame, nullptr)) frame.destroy();
    return TaskHandle(std::move(core));
  }
  // Host and list entry must be in place before Drive, which kills a task without a living host
  // and may finish this one before returning. The first stretch of the task runs inside this call.
  core->host = this;
  core->hostLife = weak_from_this();
  tasks_.push_back(core);
  detail::Drive(core);
  return TaskHandle(std::move(core));
}

void Component::StopAllTasks() {
  // Kill erases from tasks_, so the loop walks a copy. A task that is running now is only flagged
  // and stays listed until Drive ends it.
  auto tasks = tasks_;
  for (auto& t : tasks) detail::Kill(*t);
}

}  // namespace engine

#include "sdkfacade/HandOff.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Time.h"
#include "engine/java/Jvm.h"

namespace Sdk {

namespace {

struct Entry {
  std::function<void()> action;
  // The frame during which the main thread posted it; 0 for a post from another thread.
  std::uint64_t frame;
};

struct Queue {
  std::mutex mutex;
  std::vector<Entry> incoming;
  std::vector<Entry> batch;  // the pump's, on the main thread
  std::atomic<std::thread::id> mainThread{};
};

Queue& Q() {
  static Queue queue;
  return queue;
}

void Run(Entry& entry) {
  try {
    if (entry.action) entry.action();
  } catch (const std::exception& e) {
    engine::Console::Exception(e.what(), "SdkFuc.RunMain");
  } catch (...) {
    engine::Console::Exception("unknown error", "SdkFuc.RunMain");
  }
}

// Main thread. The batch's buffer goes back to the posters once emptied, so a steady stream of
// hand-offs allocates nothing but its actions.
void Pump() {
  Queue& q = Q();
  const std::uint64_t frame = engine::Time::FrameCount();
  std::vector<Entry>& batch = q.batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.incoming);
  }
  const std::size_t used = batch.size();
  std::vector<Entry> later;
  for (auto& entry : batch) {
    if (entry.frame != 0 && entry.frame >= frame)
      later.push_back(std::move(entry));
    else
      Run(entry);
  }
  batch.clear();
  // A burst leaves a large buffer behind; a quieter frame gives it back.
  if (batch.capacity() > 65536 && used < batch.capacity() / 4) std::vector<Entry>().swap(batch);
  if (!later.empty()) {
    std::lock_guard lock(q.mutex);
    later.insert(later.end(), std::make_move_iterator(q.incoming.begin()),
                 std::make_move_iterator(q.incoming.end()));
    q.incoming.swap(later);
  }
}

engine::FrameHookSlot& Slot() {
  static engine::FrameHookSlot slot{&Pump};
  return slot;
}

void Reset() {
  std::lock_guard lock(Q().mutex);
  std::vector<Entry>().swap(Q().incoming);
  std::vector<Entry>().swap(Q().batch);
}

const engine::ProcessState::Holder holder{"Sdk::HandOff", engine::ProcessState::Stage::System, &Reset};

}  // namespace

void HandOff::Post(std::function<void()> action) {
  Queue& q = Q();
  std::uint64_t frame = 0;
  if (std::this_thread::get_id() == q.mainThread.load(std::memory_order_relaxed))
    frame = engine::Time::FrameCount();
  std::lock_guard lock(q.mutex);
  q.incoming.push_back({std::move(action), frame});
}

void HandOff::EnsurePump() {
  Q().mainThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  Slot().Ensure();
}

std::size_t HandOff::Pending() {
  std::lock_guard lock(Q().mutex);
  return Q().incoming.size();
}

bool HandOff::JavaSideBound() { return !engine::Application::IsEditor() && engine::java::Jvm::IsRunning(); }

}  // namespace Sdk

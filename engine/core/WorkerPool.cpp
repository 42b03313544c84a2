/*
 * Runs jobs on a lazily started set of threads that take them from one locked queue, and builds
 * serial strands on top of it. A strand keeps its own queue and has at most one pool job
 * outstanding; that job runs one strand job and posts the next, which gives the order. The
 * strand's state is shared with the pool job, so it can outlive the strand object. Idle waits rely
 * on the running marks being set and cleared under the same lock as the queues.
 */
#include "engine/core/WorkerPool.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

namespace {

class Pool {
 public:
  static Pool& Instance() {
    static Pool pool;
    return pool;
  }

  ~Pool() { Stop(); }

  void Post(WorkerPool::Job job) {
    std::lock_guard lock(mutex_);
    // The list is also empty after Stop, so the next job brings the threads back.
    if (threads_.empty()) Start();
    jobs_.push_back(std::move(job));
    wake_.notify_one();
  }

  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
  }

  void Stop() {
    WaitIdle();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      // Taken out under the lock but joined without it, since each worker needs the mutex to see
      // quit_ and leave.
      threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) thread.join();
    std::lock_guard lock(mutex_);
    // Cleared only after the joins; threads started later would otherwise leave as soon as the
    // queue ran empty.
    quit_ = false;
  }

  // 12 processors give 6 threads, 32 give 8, and an unknown count, reported as 0, gives 2.
  static unsigned Count() { return std::clamp(std::thread::hardware_concurrency() / 2, 2u, 8u); }

 private:
  // With the lock held.
  void Start() {
    for (unsigned i = 0; i < Count(); ++i) threads_.emplace_back([this] { Run(); });
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // quit_, with nothing left
      WorkerPool::Job job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
      lock.unlock();
      job();
      job = nullptr;  // what the job holds goes before the pool counts it as done
      lock.lock();
      --running_;
      if (jobs_.empty() && running_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<WorkerPool::Job> jobs_;
  std::vector<std::thread> threads_;
  unsigned running_ = 0;
  bool quit_ = false;
};

}  // namespace

void WorkerPool::Post(Job job) { Pool::Instance().Post(std::move(job)); }

unsigned WorkerPool::ThreadCount() { return Pool::Count(); }

void WorkerPool::WaitIdle() { Pool::Instance().WaitIdle(); }

void WorkerPool::ResetForTests() { Pool::Instance().Stop(); }

WorkerStrand::WorkerStrand() : state_(std::make_shared<State>()) {}

WorkerStrand::~WorkerStrand() { Cancel(); }

void WorkerStrand::Post(WorkerPool::Job job) {
  std::lock_guard lock(state_->mutex);
  state_->jobs.push_back(std::move(job));
  // While scheduled is set, a pool job is already due to take the next entry; posting a second one
  // would let two jobs of this strand overlap.
  if (!state_->scheduled) {
    state_->scheduled = true;
    WorkerPool::Post([state = state_] { RunNext(state); });
  }
}

// One job per pool job, so that busy strands take turns on the threads.
void WorkerStrand::RunNext(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  // Reached when Cancel or Abandon emptied the queue after this pool job was posted.
  if (state->jobs.empty()) {
    state->scheduled = false;
    state->idle.notify_all();
    return;
  }
  WorkerPool::Job job = std::move(state->jobs.front());
  state->jobs.pop_front();
  state->running = true;
  lock.unlock();
  job();
  job = nullptr;
  lock.lock();
  state->running = false;
  if (state->jobs.empty()) {
    state->scheduled = false;
    state->idle.notify_all();
  } else {
    WorkerPool::Post([state] { RunNext(state); });
  }
}

void WorkerStrand::Cancel() {
  std::unique_lock lock(state_->mutex);
  state_->jobs.clear();
  // Waits for the running job, so a job must not cancel its own strand. A pool job still queued
  // finds nothing to do and clears scheduled itself.
  state_->idle.wait(lock, [this] { return !state_->running; });
}

void WorkerStrand::Abandon() {
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.clear();
  }
  // The pool job that runs the old state holds it until it is done.
  state_ = std::make_shared<State>();
}

void WorkerStrand::Wait() {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return state_->jobs.empty() && !state_->running; });
}

}  // namespace engine

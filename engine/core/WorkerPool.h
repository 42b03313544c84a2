#pragma once
// The engine's one pool of worker threads, shared by the whole process.
//
// What may run off the main thread: pure computation and file I/O on data handed over to the job
// (bytes, an open file descriptor, a path), such as hashing, deciphering or writing a download
// to its file. Never engine objects or components, tasks, events, the callers' callbacks,
// preferences or the console: a job leaves its result where the main thread looks for it (an
// atomic flag, a value under a lock), and the main thread acts on it. A job must not throw (an
// escaping exception ends the process, as on any thread) and must not wait for the main thread.
//
// The threads start with the first job. ResetForTests waits for every job posted so far and joins
// the threads, so that nothing runs or leaks between tests; the next job starts them again.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace engine {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  // Runs the job on a worker thread, in no particular order with other jobs.
  static void Post(Job job);
  // How many threads the pool runs: half the processors (2 to 8), leaving the rest to the main
  // thread, the network threads and the rest of the process.
  static unsigned ThreadCount();
  // Waits until no posted job is queued or running.
  static void WaitIdle();
  // WaitIdle, then ends and joins the threads.
  static void ResetForTests();
};

// Jobs posted to one strand run one at a time, in the order they were posted, on the pool's
// threads; jobs of different strands run side by side. A strand is used from one thread (as a
// rule the main thread); its jobs may outlive it only as far as Cancel lets them.
class WorkerStrand {
 public:
  WorkerStrand();
  // Cancels.
  ~WorkerStrand();
  WorkerStrand(const WorkerStrand&) = delete;
  WorkerStrand& operator=(const WorkerStrand&) = delete;

  void Post(WorkerPool::Job job);
  // Drops the jobs not started yet and waits for the one running, if any.
  void Cancel();
  // Drops the jobs not started yet without waiting: for an owner that knows the job still running,
  // if any, no longer touches it (its last step was to say so). The strand is empty afterwards.
  void Abandon();
  // Waits until every job posted so far has run.
  void Wait();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<WorkerPool::Job> jobs;
    bool scheduled = false;  // a pool job will run the next one
    bool running = false;
  };
  static void RunNext(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace engine

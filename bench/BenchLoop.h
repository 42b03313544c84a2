#pragma once
// What the download benchmarks share: a frame pacer that keeps the frame loop's own schedule, and
// child processes for the command-line anchors.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// Frames at a fixed rate on an absolute schedule, as the player's loop runs them: a frame that ends
// early sleeps to its slot, a late one moves the schedule on instead of catching up in a burst.
// A rate of 0 never waits.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FramePacer(double framesPerSecond)
      : period_(framesPerSecond > 0 ? std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(1.0 / framesPerSecond))
                                    : Clock::duration::zero()),
        next_(Clock::now()) {}

  // Called after each frame.
  void EndFrame() {
    if (period_ == Clock::duration::zero()) return;
    next_ += period_;
    const auto now = Clock::now();
    if (next_ > now)
      std::this_thread::sleep_until(next_);
    else
      next_ = now;
  }

 private:
  Clock::duration period_;
  Clock::time_point next_;
};

// Starts a program found on PATH with its standard output going nowhere; 0 when it cannot start.
inline pid_t StartProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? 0 : pid;
}

// Waits for a child started by StartProcess; true when it exited with 0.
inline bool WaitProcess(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool RunProcess(std::vector<std::string> args) { return WaitProcess(StartProcess(std::move(args))); }

}  // namespace bench

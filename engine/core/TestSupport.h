#pragma once
// Test fixture for code that runs on the engine: every test starts with clean process-wide state
// (no objects, scenes, tasks, messages, frame hooks, preferences, settings or clocks of an
// earlier test, and no state of any static class or service that joined engine::ProcessState)
// and its own empty data, shipped and resources folders, removed afterwards.
//
//   class MyTest : public engine::testing::EngineTest {};
//   TEST_F(MyTest, Something) { engine::Object::Create("x"); engine::Engine::Step(); ... }
//
// Only tests include this header.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"

namespace engine::testing {

// Puts every piece of process-wide state back to how a fresh process finds it: runs the reset of
// every holder that joined engine::ProcessState (engine/core/ProcessState.h), from the system's
// static classes and the platform's services down to the engine core, which destroys every
// object without calling its components and drops tasks, queued messages, delayed calls, frame
// hooks, registered scenes and component types, in-memory preferences, settings, screen, input
// and clocks. Console listeners are left alone.
void ResetEngine();
// Resets the engine core only (objects, tasks, hooks, settings, clocks), leaving the services
// built on it as they are: for tests of a service that must outlive the engine dropping its state.
void ResetEngineCore();

// How far StepUntil goes: a number of frames. Each frame is followed by a short pause, so that
// work off the main thread (a loopback server, a transfer) moves on. The budget counts frames,
// not time, so a loaded machine gets the same number of chances, only later.
struct FrameBudget {
  int frames = 20000;
  std::chrono::microseconds pause{1000};
};

class EngineTest : public ::testing::Test {
 public:
  // Steps frames until condition() holds (it is tested before each frame); fails naming what was
  // awaited once the budget is spent.
  static ::testing::AssertionResult StepUntil(const std::function<bool()>& condition,
                                              std::string_view what = "the awaited condition",
                                              FrameBudget budget = {}) {
    for (int frame = 0; frame < budget.frames; ++frame) {
      if (condition()) return ::testing::AssertionSuccess();
      Engine::Step();
      if (budget.pause.count() > 0) std::this_thread::sleep_for(budget.pause);
    }
    if (condition()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " did not come within " << budget.frames << " frames";
  }
  // Steps exactly this many frames.
  static void StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) Engine::Step();
  }

 protected:
  void SetUp() override {
    ResetEngine();
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    root_ = std::filesystem::temp_directory_path() /
            ("wrenfel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
    std::filesystem::create_directories(root_ / "data");
    std::filesystem::create_directories(root_ / "shipped");
    std::filesystem::create_directories(root_ / "resources");
    Application::SetDataFolder((root_ / "data").string());
    Application::SetShippedFolder((root_ / "shipped").string());
    Application::SetResourcesFolder((root_ / "resources").string());
  }
  void TearDown() override {
    ResetEngine();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path DataFolder() const { return root_ / "data"; }
  std::filesystem::path ShippedFolder() const { return root_ / "shipped"; }
  std::filesystem::path ResourcesFolder() const { return root_ / "resources"; }

 private:
  std::filesystem::path root_;
};

// Collects what reaches the engine console while it lives (from any thread).
class ConsoleCapture {
 public:
  struct Line {
    std::string message;
    std::string stackTrace;
    LogType type;
  };
  ConsoleCapture()
      : id_(Console::AddListener([this](const std::string& m, const std::string& t, LogType type) {
          std::lock_guard lock(mutex_);
          lines_.push_back({m, t, type});
        })) {}
  ~ConsoleCapture() { Console::RemoveListener(id_); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<Line> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Lines of this type whose message contains the fragment.
  std::size_t Count(LogType type, std::string_view fragment = {}) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& line : lines_)
      if (line.type == type && line.message.find(fragment) != std::string::npos) ++n;
    return n;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  int id_;
};

}  // namespace engine::testing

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
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Console.h"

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

class EngineTest : public ::testing::Test {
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

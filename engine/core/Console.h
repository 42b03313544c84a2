#pragma once
// The engine console: where the engine and the system print plain, warning and error messages.
// Every message also reaches the registered listeners (message, stack trace, log type), which is
// how on-screen consoles and tests observe it. Thread-safe; listeners are called on the thread
// that logged, in the order they were added.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

class Console {
 public:
  using Listener =
      std::function<void(const std::string& message, const std::string& stackTrace, LogType type)>;

  static void Log(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Exception(std::string_view message, std::string_view stackTrace = {});
  static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

  // Returns a handle for RemoveListener.
  static int AddListener(Listener listener);
  static void RemoveListener(int handle);

  // Whether messages are also printed to the process's standard error (on by default).
  static void SetEcho(bool echo);
  static bool Echo();
};

}  // namespace engine

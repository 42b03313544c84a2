/*
 * Sends each message first to standard error, if echo is on, and then to the listeners on the
 * calling thread. The listener list is never changed in place: adding or removing one builds a new
 * list under the mutex and swaps the shared pointer, while Write takes a snapshot of the old one.
 * Printing has its own mutex, so slow output does not hold up registration.
 */
#include "engine/core/Console.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

namespace {
struct Entry {
  int handle;
  Console::Listener listener;
};
using List = std::vector<Entry>;

std::mutex& ListMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const List>& Listeners() {
  static std::shared_ptr<const List> list = std::make_shared<List>();
  return list;
}
std::atomic<int> nextHandle{1};
std::atomic<bool> echo{true};
std::mutex& EchoMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error:
      return "Error";
    case LogType::Assert:
      return "Assert";
    case LogType::Warning:
      return "Warning";
    case LogType::Log:
      return "Log";
    case LogType::Exception:
      return "Exception";
  }
  // Reached only by a value outside the enumerators, which then reads as a plain log.
  return "Log";
}

void Console::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  if (echo.load(std::memory_order_relaxed)) {
    // Held across both prints, so a message and its stack trace stay together when several threads
    // log.
    std::lock_guard lock(EchoMutex());
    FILE* out = stderr;
    if (type == LogType::Log) {
      // The precision limits the read to the view's length, as a string_view need not end in a
      // null character.
      std::fprintf(out, "%.*s\n", static_cast<int>(message.size()), message.data());
    } else {
      std::fprintf(out, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()), message.data());
    }
    if (!stackTrace.empty())
      std::fprintf(out, "%.*s\n", static_cast<int>(stackTrace.size()), stackTrace.data());
  }
  std::shared_ptr<const List> snapshot;
  {
    std::lock_guard lock(ListMutex());
    snapshot = Listeners();
  }
  if (snapshot->empty()) return;
  std::string msg(message), trace(stackTrace);
  // No lock is held here, so a listener may log or change the registrations itself. One removed
  // during this loop can still receive the current message from the snapshot.
  for (const auto& e : *snapshot) e.listener(msg, trace, type);
}

void Console::Log(std::string_view message) { Write(LogType::Log, message); }
void Console::Warning(std::string_view message) { Write(LogType::Warning, message); }
void Console::Error(std::string_view message) { Write(LogType::Error, message); }
void Console::Exception(std::string_view message, std::string_view stackTrace) {
  Write(LogType::Exception, message, stackTrace);
}

int Console::AddListener(Listener listener) {
  std::lock_guard lock(ListMutex());
  int handle = nextHandle++;
  auto copy = std::make_shared<List>(*Listeners());
  copy->push_back({handle, std::move(listener)});
  Listeners() = std::move(copy);
  return handle;
}

void Console::RemoveListener(int handle) {
  std::lock_guard lock(ListMutex());
  auto copy = std::make_shared<List>(*Listeners());
  std::erase_if(*copy, [&](const Entry& e) { return e.handle == handle; });
  Listeners() = std::move(copy);
}

void Console::SetEcho(bool on) { echo.store(on, std::memory_order_relaxed); }
bool Console::Echo() { return echo.load(std::memory_order_relaxed); }

}  // namespace engine

/*
 * Turns a piece of text into a time-stamped line and hands it to the sinks whose level admits it.
 * One state object holds the sink list and the clock behind a mutex; writers copy both under the
 * lock and do the rest without it. Adding a sink swaps in a new list, so a write already under way
 * keeps the list it started with.
 */
#include "Log/Log.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "Log/ConsoleLogger.h"
#include "engine/core/ProcessState.h"

namespace Wrenfel {

namespace {

using SinkList = std::vector<std::shared_ptr<Logger>>;

// The sink list is replaced, never changed in place, so a line being written walks a snapshot
// and a sink added meanwhile simply starts with the next line.
struct State {
  std::mutex mutex;
  std::shared_ptr<const SinkList> sinks;
  std::function<std::chrono::system_clock::time_point()> clock;

  State() { Reset(); }

  // Serves both the constructor and the later reset. The new list is built before the lock is
  // taken, so the lock covers only the swap.
  void Reset() {
    auto console = std::make_shared<ConsoleLogger>();
    console->Level = LogLevel::Info;
    auto list = std::make_shared<const SinkList>(SinkList{std::move(console)});
    std::lock_guard lock(mutex);
    sinks = std::move(list);
    clock = nullptr;
  }
};

State& GetState() {
  // Built on first use, so code that logs during static initialisation of another source file
  // still finds a working console sink.
  static State state;
  return state;
}

}  // namespace

void Log::AddLogger(std::shared_ptr<Logger> logger) {
  if (!logger) return;
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto next = std::make_shared<SinkList>(*state.sinks);
  next->push_back(std::move(logger));
  state.sinks = std::move(next);
}

std::string Log::FormatTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Floor rounds towards the past, also for times before 1970, so the time of day below is never
  // negative: 1 ms before the epoch gives 1969-12-31T23:59:59.999.
  auto ms = floor<milliseconds>(time);
  auto day = floor<days>(ms);
  year_month_day date{day};
  hh_mm_ss clock{ms - day};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return buffer;
}

void Log::ResetForTests() { GetState().Reset(); }

namespace {
const engine::ProcessState::Holder holder{"Wrenfel::Log", engine::ProcessState::Stage::System,
                                          &Log::ResetForTests};
}  // namespace

void Log::SetClockForTests(std::function<std::chrono::system_clock::time_point()> clock) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.clock = std::move(clock);
}

void Log::WriteLog(LogLevel level, const std::string& text) {
  State& state = GetState();
  std::shared_ptr<const SinkList> sinks;
  std::function<std::chrono::system_clock::time_point()> clock;
  {
    // The lock ends before the clock or a sink runs, so a sink may itself log or add a sink
    // without deadlocking on this mutex.
    std::lock_guard lock(state.mutex);
    sinks = state.sinks;
    clock = state.clock;
  }
  auto now = clock ? clock() : std::chrono::system_clock::now();
  const std::string line = FormatTimestamp(now) + " " + text;
  for (const auto& sink : *sinks) {
    if (static_cast<int>(sink->Level) <= static_cast<int>(level)) sink->WriteLog(level, line);
  }
}

}  // namespace Wrenfel

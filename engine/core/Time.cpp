// The frame counter and the two clocks.
#include "engine/core/Time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace {

struct Clocks {
  std::uint64_t frame = 0;
  double gameTime = 0;
  double delta = 0;
  double fixedDelta = 0;
  // Negative means no frame has been measured yet, which makes the first delta 0.
  double lastRealFrame = -1;
};
Clocks& C() {
  static Clocks clocks;
  return clocks;
}

std::mutex& RealClockMutex() {
  static std::mutex m;
  return m;
}
std::function<double()>& RealClock() {
  static std::function<double()> clock;
  return clock;
}
const std::chrono::steady_clock::time_point& StartPoint() {
  // The zero of the steady clock is fixed by the first call to reach this line.
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace

std::uint64_t Time::FrameCount() { return C().frame; }
double Time::GameTime() { return C().gameTime; }
double Time::Delta() { return C().delta; }

double Time::RealTime() {
  {
    std::lock_guard lock(RealClockMutex());
    // The replacement clock runs with the mutex held, so it must not call RealTime or SetRealClock
    // itself.
    if (RealClock()) return RealClock()();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - StartPoint()).count();
}

void Time::SetFixedDelta(double seconds) { C().fixedDelta = std::max(0.0, seconds); }
double Time::FixedDelta() { return C().fixedDelta; }

void Time::SetRealClock(std::function<double()> clock) {
  std::lock_guard lock(RealClockMutex());
  RealClock() = std::move(clock);
}

namespace detail {

void TimeBeginFrame() {
  auto& c = C();
  ++c.frame;
  double now = Time::RealTime();
  if (c.fixedDelta > 0)
    c.delta = c.fixedDelta;
  else
    c.delta = c.lastRealFrame < 0 ? 0 : std::clamp(now - c.lastRealFrame, 0.0, Time::MaxDelta);
  // Recorded under a fixed delta too, so that going back to real time measures one frame and not
  // the whole fixed stretch.
  c.lastRealFrame = now;
  c.gameTime += c.delta;
}

void ResetTime() {
  C() = Clocks{};
  Time::SetRealClock({});
}
namespace {
const ProcessState::Holder holder{"engine::Time", ProcessState::Stage::Core, &ResetTime};
}  // namespace

}  // namespace detail
}  // namespace engine

#pragma once
// Time: the frame counter, the game clock and the real-time clock, kept apart.
// - FrameCount: frames since start; 0 before the first frame, 1 during the first.
// - Game clock: seconds of game time; advances by the frame delta at the start of each frame. The
//   delta is the real time since the previous frame (at most MaxDelta) unless a fixed delta is set.
// - Real-time clock: seconds since the engine started, from a steady clock; replaceable in tests.
// Main thread, except RealTime which any thread may read.
#include <cstdint>
#include <functional>

namespace engine {

class Time {
 public:
  static std::uint64_t FrameCount();
  static double GameTime();
  static double Delta();
  static double RealTime();

  // A fixed game-time delta per frame; 0 goes back to real time.
  static void SetFixedDelta(double seconds);
  static double FixedDelta();
  static constexpr double MaxDelta = 1.0 / 3.0;

  // Replaces the real-time clock (seconds); an empty function restores the steady clock.
  static void SetRealClock(std::function<double()> clock);
};

}  // namespace engine

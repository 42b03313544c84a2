#pragma once
// A reusable wait for frame-stepped tasks that ends after a given number of frames.
//
//   WaitForFrame three(3);
//   co_await three;   // waiting from frame 100: goes on in frame 103
//   co_await three;   // again at once: goes on in frame 106
//
// The task advances it once in the frame it starts waiting and once in every later frame, so it
// resumes frameCount frames later; with 0 or less it does not wait. Main thread only.
#include <any>
#include <cstdint>

#include "engine/core/Task.h"

namespace Wrenfel {

class WaitForFrame : public engine::StepSequence {
 public:
  explicit WaitForFrame(std::int32_t frameCount) : waitFrameCount_(frameCount) {}

  // True while the wait goes on.
  bool Advance() override;
  // Always null.
  std::any Current() const override { return {}; }
  // The next Advance starts a new wait.
  void Reset() override { stopFrameCount_ = -1; }

 private:
  std::int32_t waitFrameCount_;
  // The frame count at which the running wait ends; -1 while none runs. Wider than the frame
  // count it is summed from, so the sum cannot overflow.
  std::int64_t stopFrameCount_ = -1;
};

}  // namespace Wrenfel

/*
 * Steps a wait counted in engine frames: the first call fixes the end frame, and later calls
 * compare with it.
 */
#include "Utility/WaitForFrame.h"

#include "engine/core/Time.h"

namespace Wrenfel {

bool WaitForFrame::Advance() {
  auto frame = static_cast<std::int64_t>(engine::Time::FrameCount());
  if (stopFrameCount_ < 0) stopFrameCount_ = frame + waitFrameCount_;
  // Kept apart because the reset below overwrites the member before the result is worked out.
  const std::int64_t stop = stopFrameCount_;
  frame = static_cast<std::int64_t>(engine::Time::FrameCount());
  if (frame >= stopFrameCount_) stopFrameCount_ = -1;  // ready for the next wait
  return frame < stop;
}

}  // namespace Wrenfel

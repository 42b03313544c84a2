// The screen's size, density and orientation.
#include "engine/core/Screen.h"

#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace {
// These initial values are also what ResetScreen restores.
struct ScreenState {
  int width = 1080;
  int height = 1920;
  float dpi = 440;
  Orientation orientation = Orientation::Portrait;
  int refreshRate = 60;
};
ScreenState& S() {
  static ScreenState state;
  return state;
}
}  // namespace

int Screen::Width() { return S().width; }
int Screen::Height() { return S().height; }
float Screen::Dpi() { return S().dpi; }
Orientation Screen::GetOrientation() { return S().orientation; }
// Leaves the orientation alone: SetSize(1920, 1080) on a fresh state still reports Portrait.
void Screen::SetSize(int width, int height) {
  S().width = width;
  S().height = height;
}
void Screen::SetDpi(float dpi) { S().dpi = dpi; }
// Does not swap width and height; a caller that turns the screen sets both.
void Screen::SetOrientation(Orientation orientation) { S().orientation = orientation; }
int Screen::RefreshRate() { return S().refreshRate; }
void Screen::SetRefreshRate(int hertz) { S().refreshRate = hertz; }
// Built from the current state on each call: size 1280 by 720 at 90 gives "1280 x 720 @ 90Hz".
std::string Screen::ResolutionText() {
  return std::to_string(S().width) + " x " + std::to_string(S().height) + " @ " +
         std::to_string(S().refreshRate) + "Hz";
}

namespace detail {
// Assigns a whole new state, so a field added to ScreenState is reset too.
void ResetScreen() { S() = ScreenState{}; }
namespace {
const ProcessState::Holder holder{"engine::Screen", ProcessState::Stage::Core, &ResetScreen};
}  // namespace
}  // namespace detail
}  // namespace engine

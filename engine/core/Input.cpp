// Key and accelerometer input, fed by tests and the player.
#include "engine/core/Input.h"

#include <set>

#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace {
struct InputState {
  std::set<int> taps;   // down during the next frame only
  std::set<int> holds;  // go down at the start of the next frame and stay
  std::set<int> down;   // went down this frame
  std::set<int> held;
  std::set<int> tapped;  // down this frame by a tap
  Vector3 acceleration;
};
InputState& I() {
  static InputState state;
  return state;
}
int Code(KeyCode key) { return static_cast<int>(key); }
}  // namespace

bool Input::KeyDown(KeyCode key) { return I().down.count(Code(key)) != 0; }
bool Input::Key(KeyCode key) { return I().held.count(Code(key)) != 0 || I().tapped.count(Code(key)) != 0; }
Vector3 Input::Acceleration() { return I().acceleration; }
void Input::Press(KeyCode key) { I().taps.insert(Code(key)); }
void Input::Hold(KeyCode key) { I().holds.insert(Code(key)); }
void Input::Release(KeyCode key) {
  I().holds.erase(Code(key));
  I().held.erase(Code(key));
}
void Input::SetAcceleration(Vector3 acceleration) { I().acceleration = acceleration; }

namespace detail {
void InputBeginFrame() {
  auto& i = I();
  i.down.clear();
  i.tapped.clear();
  for (int key : i.taps)
    if (!i.held.count(key)) {
      i.down.insert(key);
      i.tapped.insert(key);
    }
  for (int key : i.holds)
    if (i.held.insert(key).second) i.down.insert(key);
  i.taps.clear();
  i.holds.clear();
}
void ResetInput() { I() = InputState{}; }
namespace {
const ProcessState::Holder holder{"engine::Input", ProcessState::Stage::Core, &ResetInput};
}  // namespace
}  // namespace detail
}  // namespace engine

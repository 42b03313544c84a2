// Key and accelerometer input, fed by tests and the player.
#include "engine/core/Input.h"

#include <array>
#include <deque>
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

  // Mouse changes, one slot per coming frame: slot 0 takes effect at the next frame's start.
  struct MouseChange {
    bool move = false;
    float x = 0, y = 0;
    std::array<int, Input::kMouseButtons> buttons{};  // +1 press, -1 release, 0 unchanged
  };
  std::deque<MouseChange> mouseChanges;
  float mouseX = 0, mouseY = 0;
  std::array<bool, Input::kMouseButtons> mouseHeld{}, mouseWentDown{}, mouseWentUp{};
};
InputState& I() {
  static InputState state;
  return state;
}
int Code(KeyCode key) { return static_cast<int>(key); }
bool ValidButton(int button) { return button >= 0 && button < Input::kMouseButtons; }
InputState::MouseChange& MouseSlot(std::size_t frame) {
  auto& changes = I().mouseChanges;
  while (changes.size() <= frame) changes.emplace_back();
  return changes[frame];
}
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

float Input::MouseX() { return I().mouseX; }
float Input::MouseY() { return I().mouseY; }
bool Input::MouseButton(int button) { return ValidButton(button) && I().mouseHeld[button]; }
bool Input::MouseButtonDown(int button) { return ValidButton(button) && I().mouseWentDown[button]; }
bool Input::MouseButtonUp(int button) { return ValidButton(button) && I().mouseWentUp[button]; }
void Input::MoveMouse(float x, float y) {
  auto& slot = MouseSlot(0);
  slot.move = true;
  slot.x = x;
  slot.y = y;
}
// A press and a release asked for before the same frame take a frame each, so a quick click
// is still seen.
void Input::PressMouse(int button) {
  if (!ValidButton(button)) return;
  MouseSlot(MouseSlot(0).buttons[button] < 0 ? 1 : 0).buttons[button] = 1;
}
void Input::ReleaseMouse(int button) {
  if (!ValidButton(button)) return;
  MouseSlot(MouseSlot(0).buttons[button] > 0 ? 1 : 0).buttons[button] = -1;
}
void Input::Click(float x, float y, int button) {
  if (!ValidButton(button)) return;
  MoveMouse(x, y);
  PressMouse(button);
  ReleaseMouse(button);
}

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

  i.mouseWentDown = {};
  i.mouseWentUp = {};
  if (i.mouseChanges.empty()) return;
  auto change = i.mouseChanges.front();
  i.mouseChanges.pop_front();
  if (change.move) {
    i.mouseX = change.x;
    i.mouseY = change.y;
  }
  for (int b = 0; b < Input::kMouseButtons; ++b) {
    if (change.buttons[b] > 0 && !i.mouseHeld[b]) i.mouseHeld[b] = i.mouseWentDown[b] = true;
    if (change.buttons[b] < 0 && i.mouseHeld[b]) {
      i.mouseHeld[b] = false;
      i.mouseWentUp[b] = true;
    }
  }
}
void ResetInput() { I() = InputState{}; }
namespace {
const ProcessState::Holder holder{"engine::Input", ProcessState::Stage::Core, &ResetInput};
}  // namespace
}  // namespace detail
}  // namespace engine

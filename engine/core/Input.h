#pragma once
// Key, mouse and accelerometer input. Tests and the player feed it: a key pressed or held goes
// down at the start of the next frame (KeyDown is true during that frame only); a press is a tap,
// up again after that frame, a held key stays down until released. The mouse works the same way
// for its buttons (0 is the primary one), at screen pixels from the top left; a click is a press
// at a point in the next frame and the release in the frame after, as a finger makes it.
// Key codes are the engine's: printable keys by their ASCII value. Main thread only.
namespace engine {

enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  BackQuote = 96,
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

class Input {
 public:
  // Went down in this frame.
  static bool KeyDown(KeyCode key);
  // Is held.
  static bool Key(KeyCode key);
  static Vector3 Acceleration();

  // A tap: down during the next frame only.
  static void Press(KeyCode key);
  // Down from the next frame until Release.
  static void Hold(KeyCode key);
  static void Release(KeyCode key);
  static void SetAcceleration(Vector3 acceleration);

  // --- Mouse ---------------------------------------------------------------------------------
  static float MouseX();
  static float MouseY();
  // Is held / went down in this frame / went up in this frame.
  static bool MouseButton(int button);
  static bool MouseButtonDown(int button);
  static bool MouseButtonUp(int button);

  // From the next frame on.
  static void MoveMouse(float x, float y);
  static void PressMouse(int button);
  static void ReleaseMouse(int button);
  // Moves to (x, y) and presses the button in the next frame, releases it in the frame after.
  static void Click(float x, float y, int button = 0);

  static constexpr int kMouseButtons = 3;
};

}  // namespace engine

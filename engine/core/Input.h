#pragma once
// Key and accelerometer input. Tests and the player feed it: a key pressed or held goes down at
// the start of the next frame (KeyDown is true during that frame only); a press is a tap, up again
// after that frame, a held key stays down until released.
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
};

}  // namespace engine

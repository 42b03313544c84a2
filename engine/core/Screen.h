#pragma once
// The screen as the app sees it: size in pixels, density and orientation. Set by tests and the
// player. Main thread only.
namespace engine {

enum class Orientation : int {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5,
};

class Screen {
 public:
  static int Width();                   // default 1080
  static int Height();                  // default 1920
  static float Dpi();                   // default 440
  static Orientation GetOrientation();  // default Portrait
  static void SetSize(int width, int height);
  static void SetDpi(float dpi);
  static void SetOrientation(Orientation orientation);
};

}  // namespace engine

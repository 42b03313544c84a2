#pragma once
// The screen as the app sees it: size in pixels, refresh rate, density and orientation. Set by
// tests, the player and the display (engine/gui/Display.h). Main thread only.
#include <string>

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
  static int RefreshRate();             // frames per second of the display, default 60
  // The current resolution as text: "1080 x 1920 @ 60Hz".
  static std::string ResolutionText();
  static void SetSize(int width, int height);
  static void SetDpi(float dpi);
  static void SetOrientation(Orientation orientation);
  static void SetRefreshRate(int hertz);
};

}  // namespace engine

#pragma once
// Where frames are drawn: a window on the desktop, or a headless surface in memory (tests,
// scripts, servers without a display). Both draw the same way: every frame, in the GUI pass, the
// UI widgets of the active objects (WidgetPainter.h) and then what the components' GUI calls
// asked for (Gui.h), with one font that holds the CJK glyphs (GuiFont.h).
//
//   engine::Display::Open({.mode = engine::DisplayMode::Headless, .width = 1280, .height = 720});
//   engine::Engine::Step();
//   engine::RgbImage shot = engine::Display::Capture({0, 0, 1280, 720});
//
// Opening sets the engine's Screen size to the display's. A window feeds the engine's Input
// (mouse, keys) and asks the application to quit when it is closed; headless, tests feed Input
// themselves and push SDL events (text, keys, the wheel), which are taken as a window's own. The
// frame is complete from the end of the GUI pass until the next frame's GUI pass, so tasks
// waiting for the end of the frame can read it.
// Main thread only.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/gui/GuiTypes.h"
#include "engine/gui/RgbImage.h"

namespace engine {

enum class DisplayMode {
  Headless,
  Window,
  // A window when a display server is reachable, headless otherwise.
  Auto,
};

struct DisplayOptions {
  DisplayMode mode = DisplayMode::Headless;
  int width = 1280;
  int height = 720;
  std::string title = "Wrenfel";
};

class DisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Display {
 public:
  // Opens the display (closing one that is open). Throws DisplayError when the window cannot be
  // made, or when the font is missing.
  static void Open(const DisplayOptions& options);
  static void Close();
  static bool IsOpen();
  // The mode in use (Auto resolved); Headless when closed.
  static DisplayMode Mode();

  // The pixels of the last drawn frame inside rect (clipped to the screen), as 24-bit RGB.
  // Throws std::logic_error when no display is open.
  static RgbImage Capture(const Rect& rect);
  // Writes the whole screen of frame `frame` (Time::FrameCount) as a PNG file at path, once,
  // when that frame has been drawn; the player's screenshot option uses it. An error writing it
  // goes to the engine console.
  static void CaptureAtFrame(std::uint64_t frame, std::string path);
  // The colour the screen is cleared to before each frame (default black).
  static void SetClearColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
};

}  // namespace engine

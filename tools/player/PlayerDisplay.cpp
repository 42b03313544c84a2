#include "tools/player/PlayerDisplay.h"

#include "engine/core/Screen.h"
#include "engine/gui/Display.h"

namespace player {

std::optional<std::string> OpenDisplay(PlayerOptions& options) {
  if (!options.Draws()) return std::nullopt;
  try {
    engine::Display::Open({options.window ? engine::DisplayMode::Window : engine::DisplayMode::Headless,
                           engine::Screen::Width(), engine::Screen::Height(), "Wrenfel"});
  } catch (const engine::DisplayError& e) {
    return std::string("cannot open the display: ") + e.what();
  }
  // A window is drawn as often as the display shows frames, unless the rate was given.
  if (options.window && !options.rateGiven) options.run.frameRate = engine::Screen::RefreshRate();
  if (!options.screenshot.empty())
    engine::Display::CaptureAtFrame(options.screenshotFrame, options.screenshot);
  return std::nullopt;
}

}  // namespace player

#pragma once
// Where the player draws: nothing for the boot scene run in a terminal; a window (--window), or
// a surface in memory for a test scene or a screenshot; and the screenshot asked for.
#include <optional>
#include <string>

#include "tools/player/PlayerOptions.h"

namespace player {

// Opens the display the options ask for, at the screen size, and asks for the screenshot.
// Returns an error text when the display cannot be opened.
std::optional<std::string> OpenDisplay(PlayerOptions& options);

}  // namespace player

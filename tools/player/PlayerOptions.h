#pragma once
// Command-line options of the headless player.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace player {

struct PlayerOptions {
  engine::RunOptions run;
  bool help = false;
};

// Reads the options and applies the engine settings they name (folders, language, device
// values). Returns an error text for an unknown option or a bad value, nothing otherwise.
std::optional<std::string> ParseAndApply(const std::vector<std::string>& args, PlayerOptions& out);

// The usage text.
std::string Usage();

}  // namespace player

#pragma once
// Command-line options of the player.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace player {

struct PlayerOptions {
  // 60 frames a second unless --rate says otherwise: uncapped, the loop would spin a core.
  engine::RunOptions run{.frameRate = 60};
  bool help = false;
  // --yes: the download confirmation is answered for scripts.
  bool yes = false;
  // Set when --language named the system language; otherwise the environment's locale does.
  bool languageGiven = false;
  // Empty: the build's content server root.
  std::string contentServer;
  // Empty: the system's certificate store.
  std::string caBundle;
  // Empty: "catalog-key.pem" in the resources folder.
  std::string catalogKey;
  // --window: frames go to a desktop window instead of memory.
  bool window = false;
  // --scene: a developer test scene to open instead of the boot scene; empty for the boot scene.
  std::string scene;
  // --screenshot and --screenshot-frame: the whole screen of that frame written as a PNG file.
  std::string screenshot;
  std::uint64_t screenshotFrame = kDefaultScreenshotFrame;
  bool screenshotFrameGiven = false;
  // --java-settings: the stand-in Java layer's settings file; given, the player starts the JVM
  // before the boot scene. Empty: no JVM.
  std::string javaSettings;
  // --rate was given (a window otherwise runs at the display's refresh rate).
  bool rateGiven = false;

  static constexpr std::uint64_t kDefaultScreenshotFrame = 1;

  // Frames are drawn (in a window or in memory): for a window, a test scene or a screenshot.
  bool Draws() const { return window || !scene.empty() || !screenshot.empty(); }
};

// Reads the options and applies the engine settings they name (folders, language, device
// values). Returns an error text for an unknown option or a bad value, nothing otherwise.
std::optional<std::string> ParseAndApply(const std::vector<std::string>& args, PlayerOptions& out);

// The usage text.
std::string Usage();

}  // namespace player

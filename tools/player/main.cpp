// wrenfel-player: the headless player. Applies the command-line settings, loads the boot scene
// and runs the frame loop until the app asks to quit; the process exits with the app's code.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Log/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/ui/Widgets.h"
#include "tools/player/BootScene.h"
#include "tools/player/HandOverReport.h"
#include "tools/player/PlayerOptions.h"
#include "tools/player/PlayerSetup.h"
#include "tools/player/TerminalIo.h"

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  player::PlayerOptions options;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto error = player::ParseAndApply(args, options)) {
    std::fprintf(stderr, "wrenfel-player: %s\n\n%s", error->c_str(), player::Usage().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(player::Usage().c_str(), stdout);
    return 0;
  }
  if (auto error = player::ApplySettings(options)) {
    std::fprintf(stderr, "wrenfel-player: %s\n", error->c_str());
    return 2;
  }

  engine::RegisterUiTypes();
  player::TerminalIo terminal(STDIN_FILENO, stdout);
  terminal.TakeOverConsole();
  player::RegisterBootScene({.io = &terminal, .answerConfirmation = options.yes});
  player::ReportHandOver(terminal, started);
  engine::Scenes::Load(player::kBootSceneName);
  int code = engine::Engine::Run(options.run);
  terminal.EndRedraw();
  Wrenfel::Log::Info("Player stopped after", engine::Time::FrameCount(), "frames with exit code", code);
  return code;
}

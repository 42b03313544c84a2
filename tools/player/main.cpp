// wrenfel-player: the player. Applies the command-line settings, loads the boot scene (or a
// developer test scene) and runs the frame loop until the app asks to quit; the process exits
// with the app's code. Headless unless --window.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Log/Log.h"
#include "devtools/TestScenes.h"
#include "engine/core/Engine.h"
#include "engine/core/Entity.h"
#include "engine/core/Object.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/gui/Display.h"
#include "engine/ui/Widgets.h"
#include "tools/player/BootScene.h"
#include "tools/player/HandOverReport.h"
#include "tools/player/PlayerDisplay.h"
#include "tools/player/PlayerJava.h"
#include "tools/player/PlayerOptions.h"
#include "tools/player/PlayerSetup.h"
#include "tools/player/TerminalIo.h"

namespace {

// The objects go before the process's static state does: their components may still hold on to
// it (the log console's listener).
void DestroyAllObjects() {
  std::vector<engine::Ref<engine::Object>> roots;
  for (engine::Object* object : engine::AllObjects())
    if (object->GetTransform().Parent() == nullptr) roots.emplace_back(object);
  for (auto& root : roots)
    if (!root.IsNull()) engine::DestroyImmediate(root.Get());
}

int Stopped(int code) {
  DestroyAllObjects();
  engine::Display::Close();
  Wrenfel::Log::Info("Player stopped after", engine::Time::FrameCount(), "frames with exit code", code);
  return code;
}

}  // namespace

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
  // A test scene needs none of the boot chain's settings (content server, catalog key).
  if (auto error = options.scene.empty() ? player::ApplySettings(options) : std::nullopt) {
    std::fprintf(stderr, "wrenfel-player: %s\n", error->c_str());
    return 2;
  }
  // The Java side runs in this process, as on the phone, before any scene; only when asked.
  if (!options.javaSettings.empty()) {
    const player::JavaStart java = player::StartJava(options.javaSettings, player::ProgramFolder());
    if (!java.started) {
      std::fprintf(stderr, "wrenfel-player: %s\n", java.message.c_str());
      return 1;
    }
    std::printf("wrenfel-player: %s\n", java.message.c_str());
    std::fflush(stdout);
  }
  if (auto error = player::OpenDisplay(options)) {
    std::fprintf(stderr, "wrenfel-player: %s\n", error->c_str());
    return 1;
  }

  engine::RegisterUiTypes();
  if (!options.scene.empty()) {
    devtools::RegisterTestScenes();
    engine::Scenes::Load(options.scene);
    return Stopped(engine::Engine::Run(options.run));
  }
  player::TerminalIo terminal(STDIN_FILENO, stdout);
  terminal.TakeOverConsole();
  player::RegisterBootScene({.io = &terminal, .answerConfirmation = options.yes});
  player::ReportHandOver(terminal, started);
  engine::Scenes::Load(player::kBootSceneName);
  int code = engine::Engine::Run(options.run);
  terminal.EndRedraw();
  return Stopped(code);
}

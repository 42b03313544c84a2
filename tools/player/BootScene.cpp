// For now the boot scene holds one component that reports the start and asks the app to quit
// after a few frames.
#include "tools/player/BootScene.h"

#include "Log/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"

namespace player {
namespace {

class BootProbe : public engine::Component {
  static constexpr int kFramesBeforeQuit = 3;

  void OnStarted() override { Wrenfel::Log::Info("Boot scene started"); }
  void OnFrame() override {
    if (++frames_ < kFramesBeforeQuit) return;
    Wrenfel::Log::Info("Boot scene quits after", frames_, "frames");
    engine::Application::Quit(0);
  }

  int frames_ = 0;
};

}  // namespace

void RegisterBootScene() {
  engine::Scenes::Register(kBootSceneName, [] { engine::Object::Create("Boot")->AddComponent<BootProbe>(); });
}

}  // namespace player

// A game module with one scene, "DemoRewardedVideo": the demo's rewarded video step
// (demo/module/DemoSdk.h) on its own. Each line the step prints goes to the engine console; the
// app then quits with 0 when the step went through, or with 1 after a line with the reason.
#include <exception>
#include <optional>
#include <string>

#include "demo/module/DemoSdk.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/modules/ModuleApi.h"

namespace demotest {

class RewardedVideoScene : public engine::Component {
 protected:
  void OnStarted() override { StartTask(Run()); }

 private:
  static engine::Task<> Run() {
    std::optional<std::string> failed;
    try {
      failed = co_await demo::ShowRewardedVideo([](const std::string& line) { engine::Console::Log(line); });
    } catch (const std::exception& e) {
      failed = e.what();
    }
    if (failed) engine::Console::Log("DemoRewardedVideo: " + *failed);
    engine::Application::Quit(failed ? 1 : 0);
  }
};

}  // namespace demotest

WRENFEL_MODULE_ENTRY(registry) {
  registry.Declare("Wrenfel.DemoTest", "1.0.0");
  registry.AddComponent<demotest::RewardedVideoScene>();
  registry.AddScene("DemoRewardedVideo", [] {
    engine::Object::Create("DemoRewardedVideo")->AddComponent<demotest::RewardedVideoScene>();
  });
}

// A game module with the demo's SDK steps (demo/module/DemoSdk.h) as scenes of their own,
// "DemoSignIn" and "DemoRewardedVideo". Each line a step prints goes to the engine console; the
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

using Step = engine::Task<std::optional<std::string>> (*)(demo::PrintLine);

template <Step step>
engine::Task<> RunStep(std::string scene) {
  std::optional<std::string> failed;
  try {
    failed = co_await step([](const std::string& line) { engine::Console::Log(line); });
  } catch (const std::exception& e) {
    failed = e.what();
  }
  if (failed) engine::Console::Log(scene + ": " + *failed);
  engine::Application::Quit(failed ? 1 : 0);
}

class SignInScene : public engine::Component {
 protected:
  void OnStarted() override { StartTask(RunStep<&demo::SignIn>("DemoSignIn")); }
};

class RewardedVideoScene : public engine::Component {
 protected:
  void OnStarted() override { StartTask(RunStep<&demo::ShowRewardedVideo>("DemoRewardedVideo")); }
};

}  // namespace demotest

WRENFEL_MODULE_ENTRY(registry) {
  registry.Declare("Wrenfel.DemoTest", "1.0.0");
  registry.AddComponent<demotest::SignInScene>();
  registry.AddComponent<demotest::RewardedVideoScene>();
  registry.AddScene("DemoSignIn",
                    [] { engine::Object::Create("DemoSignIn")->AddComponent<demotest::SignInScene>(); });
  registry.AddScene("DemoRewardedVideo", [] {
    engine::Object::Create("DemoRewardedVideo")->AddComponent<demotest::RewardedVideoScene>();
  });
}

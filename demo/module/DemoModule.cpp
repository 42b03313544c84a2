// The demo game module: the scene "DemoMain", whose component says that the game runs and ends the
// demo with exit code 0.
#include "Log/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/modules/ModuleApi.h"

namespace demo {

class DemoMain : public engine::Component {
 protected:
  void OnStarted() override {
    Wrenfel::Log::Info("DemoMain: the demo game module runs");
    engine::Application::Quit(0);
  }
};

}  // namespace demo

WRENFEL_MODULE_ENTRY(registry) {
  registry.Declare("Wrenfel.Demo", "1.0.0");
  registry.AddComponent<demo::DemoMain>();
  registry.AddScene("DemoMain", [] { engine::Object::Create("DemoMain")->AddComponent<demo::DemoMain>(); });
}

// The demo game module: the scene "DemoMain" (DemoMain.h), which takes over from the boot scene.
#include "demo/module/DemoMain.h"
#include "engine/core/Object.h"
#include "engine/modules/ModuleApi.h"

WRENFEL_MODULE_ENTRY(registry) {
  registry.Declare("Wrenfel.Demo", "1.0.0");
  registry.AddComponent<demo::DemoMain>();
  registry.AddScene("DemoMain", [] { engine::Object::Create("DemoMain")->AddComponent<demo::DemoMain>(); });
}

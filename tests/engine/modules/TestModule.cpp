// A tiny game module for the runtime's tests, built in several variants (MODULE_VARIANT):
//   1 the module: a component type and a scene that builds an object with it
//   2 another build of the same module name and version
//   3 no entry point
//   4 an entry point that throws
//   5 a scene name the test has taken already, beside a component type of its own
//   6 built for another module API version
//   7 calls a function the player does not have
// Its static set-up writes a line to the console, so a test can tell whether its code ever ran.
#include <stdexcept>
#include <string>

#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/modules/ModuleApi.h"

namespace testmodule {

const bool mapped = [] {
  engine::Console::Log("test module " + std::to_string(MODULE_VARIANT) + " mapped");
  return true;
}();

struct Greeter : engine::Component {
  int greetings = 0;
  void OnStarted() override {
    ++greetings;
    engine::Console::Log("Greeter " + std::to_string(MODULE_VARIANT) + " started on " + Name());
  }
};

struct Bystander : engine::Component {};

}  // namespace testmodule

#if MODULE_VARIANT == 1 || MODULE_VARIANT == 2
WRENFEL_MODULE_ENTRY(registry) {
  registry.Declare("TestModule", "1.0.0");
  registry.AddComponent<testmodule::Greeter>();
  registry.AddScene("ModuleScene",
                    [] { engine::Object::Create("Greeter")->AddComponent<testmodule::Greeter>(); });
}
#elif MODULE_VARIANT == 3
extern "C" __attribute__((visibility("default"))) int wrenfel_module_without_entry() { return 3; }
#elif MODULE_VARIANT == 4
WRENFEL_MODULE_ENTRY(registry) {
  registry.Declare("Thrower", "1.0.0");
  registry.AddComponent<testmodule::Bystander>();
  throw std::runtime_error("the module's set-up broke");
}
#elif MODULE_VARIANT == 5
WRENFEL_MODULE_ENTRY(registry) {
  registry.Declare("Conflicted", "1.0.0");
  registry.AddComponent<testmodule::Bystander>();
  registry.AddScene("Taken", [] {});
}
#elif MODULE_VARIANT == 6
extern "C" __attribute__((visibility("default"))) const std::uint32_t wrenfel_module_api = 0;
extern "C" __attribute__((visibility("default"))) void wrenfel_module_entry(
    engine::modules::ModuleRegistry&) {}
#elif MODULE_VARIANT == 7
void wrenfel_test_function_nobody_defines();
WRENFEL_MODULE_ENTRY(registry) {
  registry.Declare("Unbound", "1.0.0");
  wrenfel_test_function_nobody_defines();
}
#endif

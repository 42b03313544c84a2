#pragma once
// What a game module sees of the code-module runtime: the entry point it exports and the registry
// through which it hands the engine its component types and scenes.
//
//   #include "engine/modules/ModuleApi.h"
//
//   WRENFEL_MODULE_ENTRY(registry) {
//     registry.Declare("DemoGame", "1.0.0");
//     registry.AddComponent<DemoMain>();
//     registry.AddScene("DemoMain", [] { engine::Object::Create("DemoMain")->AddComponent<DemoMain>(); });
//   }
//
// A module is a shared library built against the engine's headers and linked against nothing of
// the engine: it uses the engine of the player that loads it, whose symbols the player exports.
// The macro exports two C symbols: the module API version the module was built for (checked
// before anything of the module runs) and the entry point. The runtime calls the entry point once,
// on the main thread, then registers what it was given, all of it or, on any conflict, nothing.
// What the entry point throws fails the load. docs/code-modules.md has the whole contract.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "engine/core/Component.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Scenes.h"
#include "engine/core/TypeName.h"

namespace engine::modules {

// Raised whenever the registry's shape changes; a module built for another version is refused.
inline constexpr std::uint32_t kModuleApiVersion = 1;
inline constexpr const char* kEntryPointSymbol = "wrenfel_module_entry";
inline constexpr const char* kApiVersionSymbol = "wrenfel_module_api";

class ModuleRegistry {
 public:
  // The module's name and version; its full name is "<name> <version>". Required, once.
  virtual void Declare(std::string name, std::string version) = 0;
  // A component type by its engine name, as ComponentTypes::Register takes it.
  virtual void AddComponentType(std::string name, std::type_index type, ComponentTypes::Factory factory,
                                ComponentTypes::Copier copier) = 0;
  virtual void AddScene(std::string name, Scenes::Builder build) = 0;

  // A component type by its C++ type, under its engine name (TypeName.h).
  template <class T>
  requires std::derived_from<T, Component>
  void AddComponent() {
    ComponentTypes::Factory factory;
    ComponentTypes::Copier copier;
    if constexpr (std::is_default_constructible_v<T>) factory = [] { return std::make_shared<T>(); };
    if constexpr (std::is_copy_constructible_v<T>)
      copier = [](const Component& c) { return std::make_shared<T>(static_cast<const T&>(c)); };
    AddComponentType(FullTypeName<T>(), typeid(T), std::move(factory), std::move(copier));
  }

 protected:
  ~ModuleRegistry() = default;
};

using ModuleEntryPoint = void (*)(ModuleRegistry&);

}  // namespace engine::modules

#define WRENFEL_MODULE_ENTRY(registry)                                                       \
  extern "C" __attribute__((visibility("default"))) const std::uint32_t wrenfel_module_api = \
      ::engine::modules::kModuleApiVersion;                                                  \
  extern "C" __attribute__((visibility("default"))) void wrenfel_module_entry(               \
      ::engine::modules::ModuleRegistry& registry)

/*
 * Takes a text asset through a series of gates and, once all have passed, adds its component types
 * and scenes to the engine and records the module. The catalog check, duplicate check, binary
 * check, opening and symbol lookup come before the entry point is called. The entry point fills a
 * staging registry, which is committed only if its conflict check finds nothing. The process-wide
 * state created here also holds the metadata images, so a reset clears both.
 */
#include "engine/modules/ModuleLoader.h"

#include <cstdint>
#include <exception>
#include <set>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/catalog/Digest.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Scenes.h"
#include "engine/modules/CatalogTrust.h"
#include "engine/modules/ModuleApi.h"
#include "engine/modules/ModuleState.h"
#include "engine/modules/SharedLibrary.h"

namespace engine::modules {

namespace detail {

// The state is built on first use, so code that runs during static initialisation does not depend
// on the order of source files.
ModuleState& State() {
  static ModuleState state;
  return state;
}

namespace {

// Collects what the entry point hands over; nothing reaches the engine before every check passed.
class StagingRegistry final : public ModuleRegistry {
 public:
  struct ComponentEntry {
    std::string name;
    std::type_index type;
    ComponentTypes::Factory factory;
    ComponentTypes::Copier copier;
  };

  void Declare(std::string name, std::string version) override {
    // Repeated calls are counted rather than refused here. A second one overwrites the name, but
    // Conflict then rejects the module because the count is 2.
    ++declarations;
    this->name = std::move(name);
    this->version = std::move(version);
  }
  void AddComponentType(std::string typeName, std::type_index type, ComponentTypes::Factory factory,
                        ComponentTypes::Copier copier) override {
    components.push_back({std::move(typeName), type, std::move(factory), std::move(copier)});
  }
  void AddScene(std::string sceneName, Scenes::Builder build) override {
    scenes.emplace_back(std::move(sceneName), std::move(build));
  }

  // Empty when everything can be registered.
  std::string Conflict(const ModuleState& state) const {
    if (declarations != 1) return "its entry point must declare the module exactly once";
    if (name.empty() || version.empty()) return "it declared an empty name or version";
    // Versions count as part of the name, so "Demo 1.0" and "Demo 1.1" do not clash here. The
    // comparison is on the joined text: name "A B" with version "1" equals name "A" with version
    // "B 1".
    if (std::string fullName = name + " " + version; state.modules.count(fullName) != 0)
      return "a module named " + fullName + " is already loaded";
    // The set finds repeats within the module, which IsRegistered cannot see because nothing
    // staged has been registered yet.
    std::set<std::string> names;
    for (const auto& c : components) {
      if (c.name.empty()) return "it names a component type with an empty name";
      if (!names.insert(c.name).second) return "it names the component type " + c.name + " twice";
      if (ComponentTypes::IsRegistered(c.name))
        return "the component type " + c.name + " is already registered";
    }
    // Clearing the set lets a component type and a scene share one name.
    names.clear();
    for (const auto& [scene, build] : scenes) {
      if (scene.empty() || !build) return "it adds a scene without a name or a builder";
      if (!names.insert(scene).second) return "it adds the scene " + scene + " twice";
      if (Scenes::IsRegistered(scene)) return "the scene " + scene + " is already registered";
    }
    return {};
  }

  // Call this once, and only after Conflict returned an empty string with no registration in
  // between. It moves the factories, copiers and builders out, so the staged entries cannot be
  // used again.
  void Commit() {
    for (auto& c : components)
      ComponentTypes::Register(c.name, c.type, std::move(c.factory), std::move(c.copier));
    for (auto& [scene, build] : scenes) Scenes::Register(scene, std::move(build));
  }

  int declarations = 0;
  std::string name;
  std::string version;
  std::vector<ComponentEntry> components;
  std::vector<std::pair<std::string, Scenes::Builder>> scenes;
};

}  // namespace
}  // namespace detail

Outcome<std::string> LoadModule(const TextAsset& asset) {
  using Result = Outcome<std::string>;
  auto fail = [&asset](const std::string& why) { return Result::Fail("Module " + asset.name + ": " + why); };

  if (auto trusted = detail::VerifyCatalogAsset(asset); !trusted)
    return fail("refused, it did not come through the signed content catalog: " + trusted.Error());

  auto& state = detail::State();
  const std::string sha256 = Sha256Hex(asset.bytes);
  // Modules are keyed by full name, so finding equal content takes a walk over all of them. This
  // catches the same bytes arriving under another asset name.
  for (const auto& [fullName, loaded] : state.modules)
    if (loaded.sha256 == sha256) return fail("already loaded as " + fullName);

  // Opening a library already runs its static initialisers, so this check has to come first.
  if (auto library = detail::CheckSharedLibrary(asset.bytes); !library)
    return fail("not a loadable code module: " + library.Error());
  auto opened = detail::OpenSharedLibrary(asset.name, asset.bytes);
  if (!opened) return fail("cannot be loaded: " + opened.Error());
  void* library = opened.Value();

  // Nothing of the module has run yet beyond its static set-up: a refusal can unload it.
  const auto* api = static_cast<const std::uint32_t*>(detail::FindSymbol(library, kApiVersionSymbol));
  auto entry = reinterpret_cast<ModuleEntryPoint>(detail::FindSymbol(library, kEntryPointSymbol));
  if (api == nullptr || entry == nullptr) {
    detail::CloseSharedLibrary(library);
    return fail(std::string("exports no ") + (api == nullptr ? kApiVersionSymbol : kEntryPointSymbol) +
                "; it was not built with WRENFEL_MODULE_ENTRY");
  }
  // The entry point calls the registry through virtual functions, so both sides must agree on its
  // layout before the call.
  if (*api != kModuleApiVersion) {
    // The number is copied because api points into the library, which is closed before the message
    // is built.
    std::uint32_t built = *api;
    detail::CloseSharedLibrary(library);
    return fail("built for module API " + std::to_string(built) + ", this player runs " +
                std::to_string(kModuleApiVersion));
  }

  // From here on the module's own code has run: it stays mapped whatever happens.
  detail::StagingRegistry registry;
  // Catching everything turns a throwing entry point into an ordinary failure, and whatever it had
  // staged is dropped. The exception's text may lie in the module's memory, which is still mapped
  // here.
  try {
    entry(registry);
  } catch (const std::exception& e) {
    return fail(std::string("its entry point failed: ") + e.what());
  } catch (...) {
    return fail("its entry point failed with an unknown error");
  }
  std::string fullName = registry.name + " " + registry.version;
  std::string conflict = registry.Conflict(state);
  // On a refusal the staged callables are destroyed as this function returns, and the code that
  // destroys them may belong to the library. Closing it here would pull that code away.
  if (!conflict.empty()) return fail("refused, nothing of it is registered: " + conflict);

  registry.Commit();
  // Conflict has shown this key to be free. The stored digest is what lets a later call recognise
  // the same bytes.
  state.modules.emplace(fullName, detail::LoadedModule{fullName, asset.name, sha256, library});
  return Result::Ok(fullName);
}

std::vector<std::string> LoadedModules() {
  std::vector<std::string> names;
  for (const auto& [fullName, loaded] : detail::State().modules) names.push_back(fullName);
  return names;
}

// Only this state is replaced. Component types and scenes sit in registries of their own, so
// loading the same module again conflicts unless those are cleared as well.
void ResetForTests() { detail::State() = detail::ModuleState{}; }

namespace {
const engine::ProcessState::Holder holder{"engine::modules", engine::ProcessState::Stage::Services,
                                          &ResetForTests};
}  // namespace

}  // namespace engine::modules

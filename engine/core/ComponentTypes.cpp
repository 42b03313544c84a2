// The registry of component types.
#include "engine/core/ComponentTypes.h"

#include <map>

#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace {
struct Entry {
  ComponentTypes::Factory factory;
  ComponentTypes::Copier copier;
  ComponentTypes::Matcher isInstance;
};
// One registration fills both maps: building and matching look up by name, copying by the dynamic
// type of the original.
struct Registry {
  std::map<std::string, Entry> byName;
  std::map<std::type_index, Entry> byType;
};
// Function-local, so the registry is constructed on first use, even when that comes from another
// file's static initialiser.
Registry& R() {
  static Registry registry;
  return registry;
}
}  // namespace

void ComponentTypes::Register(const std::string& name, std::type_index type, Factory factory, Copier copier,
                              Matcher isInstance) {
  Entry entry{std::move(factory), std::move(copier), std::move(isInstance)};
  // The first map gets a copy and the second takes the entry over, so the move has to come last.
  // Registering again replaces what either key held.
  R().byName[name] = entry;
  R().byType[type] = std::move(entry);
}

std::shared_ptr<Component> ComponentTypes::Create(const std::string& name) {
  auto it = R().byName.find(name);
  if (it == R().byName.end() || !it->second.factory) return nullptr;
  return it->second.factory();
}

std::shared_ptr<Component> ComponentTypes::Copy(const Component& original) {
  // On this reference typeid yields the object's actual type, so an unregistered subclass of a
  // registered type gives nullptr instead of a copy cut down to its base.
  auto it = R().byType.find(std::type_index(typeid(original)));
  if (it == R().byType.end() || !it->second.copier) return nullptr;
  return it->second.copier(original);
}

bool ComponentTypes::IsRegistered(const std::string& name) { return R().byName.count(name) != 0; }

bool ComponentTypes::IsInstance(const Component& component, const std::string& name) {
  auto it = R().byName.find(name);
  if (it != R().byName.end() && it->second.isInstance) return it->second.isInstance(component);
  return component.TypeName() == name;
}

namespace detail {
void ResetComponentTypes() { R() = Registry{}; }
namespace {
const ProcessState::Holder holder{"engine::ComponentTypes", ProcessState::Stage::Core, &ResetComponentTypes};
}  // namespace
}  // namespace detail
}  // namespace engine

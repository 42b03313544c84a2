#pragma once
// The registry of component types: how the engine builds a component from its type name (object
// templates) and copies a live one (instances of a scene object). A type is registered by its
// engine name (TypeName.h); it needs a default constructor to be built by name and a copy
// constructor to be copied.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "engine/core/Component.h"

namespace engine {

class ComponentTypes {
 public:
  using Factory = std::function<std::shared_ptr<Component>()>;
  using Copier = std::function<std::shared_ptr<Component>(const Component&)>;
  // Whether a component is of the type or of a type derived from it.
  using Matcher = std::function<bool(const Component&)>;

  static void Register(const std::string& name, std::type_index type, Factory factory, Copier copier,
                       Matcher isInstance = {});

  template <class T>
  requires std::derived_from<T, Component>
  static void Register() {
    Factory factory;
    Copier copier;
    if constexpr (std::is_default_constructible_v<T>) factory = [] { return std::make_shared<T>(); };
    if constexpr (std::is_copy_constructible_v<T>)
      copier = [](const Component& c) { return std::make_shared<T>(static_cast<const T&>(c)); };
    Register(FullTypeName<T>(), typeid(T), std::move(factory), std::move(copier),
             [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
  }

  // A new component of the named type, or nullptr when the name is unknown or not buildable.
  static std::shared_ptr<Component> Create(const std::string& name);
  // A copy of the component, or nullptr when its type is not registered or not copyable.
  static std::shared_ptr<Component> Copy(const Component& original);
  static bool IsRegistered(const std::string& name);
  // Whether the component is of the named type or derives from it; for a type registered without
  // a matcher (or not at all), whether the component's own type has that name.
  static bool IsInstance(const Component& component, const std::string& name);
};

}  // namespace engine

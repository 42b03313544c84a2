#pragma once
// Operations on engine objects: the hierarchy path, the null-or-destroyed test and get-or-add of
// a component. Main thread only.
#include <stdexcept>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Entity.h"
#include "engine/core/Object.h"

namespace Wrenfel {

struct Extension {
  // The names of the node's object and of its ancestors, from the root down, joined by "/".
  // A null node throws std::invalid_argument.
  static std::string GetFullPath(const engine::Transform* transform);

  // True when obj is null or its engine object has been destroyed (a raw pointer taken this
  // frame; keep an engine::Ref to ask later).
  static bool IsNull(const engine::Entity* obj) { return engine::IsNullOrDestroyed(obj); }
  template <class T>
  static bool IsNull(const engine::Ref<T>& obj) {
    return obj.IsNull();
  }

  // The object's component of the named type (engine type name) or of a type derived from it
  // when it has one, else a new one of that type added to it. A null or destroyed object throws, and so does
  // a type name that engine::ComponentTypes cannot build.
  static engine::Component* RequireComponent(engine::Object* target, const std::string& typeName);
  static engine::Component* RequireComponent(engine::Component* component, const std::string& typeName);

  // Typed forms.
  template <class T>
  static T* RequireComponent(engine::Object* target) {
    engine::Object& object = Checked(target);
    if (T* found = object.GetComponent<T>()) return found;
    return object.AddComponent<T>();
  }
  template <class T>
  static T* RequireComponent(engine::Component* component) {
    return RequireComponent<T>(OwnerOf(component));
  }

 private:
  static engine::Object& Checked(engine::Object* target) {
    if (!target) throw std::invalid_argument("RequireComponent: the object is null");
    if (target->IsDestroyed())
      throw engine::DestroyedError("RequireComponent: the object has been destroyed");
    return *target;
  }
  static engine::Object* OwnerOf(engine::Component* component);
};

}  // namespace Wrenfel

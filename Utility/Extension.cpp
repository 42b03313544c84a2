/*
 * Builds hierarchy paths and gets or adds components by type name. Both RequireComponent overloads
 * end in the one taking an object: the component form first finds its owner through OwnerOf. Bad
 * arguments throw before anything is created or attached.
 */
#include "Utility/Extension.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/core/ComponentTypes.h"

namespace Wrenfel {

std::string Extension::GetFullPath(const engine::Transform* transform) {
  if (!transform) throw std::invalid_argument("GetFullPath: the transform is null");
  std::vector<std::string> names{transform->GetObject().Name()};
  const engine::Transform* current = transform;
  // Names are gathered from the node upward and reversed later. A destroyed object still gives its
  // name but ends the climb, so its parent is not asked for.
  while (!current->GetObject().IsDestroyed()) {
    current = current->Parent();
    if (!current) break;
    names.push_back(current->GetObject().Name());
  }
  std::reverse(names.begin(), names.end());
  // Joined by position, not by what was written so far: an unnamed object is a step too.
  std::string path;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) path += '/';
    path += names[i];
  }
  return path;
}

engine::Object* Extension::OwnerOf(engine::Component* component) {
  if (!component) throw std::invalid_argument("RequireComponent: the component is null");
  if (component->IsDestroyed())
    throw engine::DestroyedError("RequireComponent: the component has been destroyed");
  return &component->GetObject();
}

engine::Component* Extension::RequireComponent(engine::Object* target, const std::string& typeName) {
  engine::Object& object = Checked(target);
  // The first match in component order wins, even if a later one has exactly the named type.
  for (engine::Component* c : object.Components())
    if (engine::ComponentTypes::IsInstance(*c, typeName)) return c;
  auto created = engine::ComponentTypes::Create(typeName);
  if (!created)
    throw std::invalid_argument("RequireComponent: no component type is registered as \"" + typeName + "\"");
  // Taken before the move, since created no longer holds the component after Attach.
  engine::Component* raw = created.get();
  object.Attach(std::move(created));
  return raw;
}

engine::Component* Extension::RequireComponent(engine::Component* component, const std::string& typeName) {
  return RequireComponent(OwnerOf(component), typeName);
}

}  // namespace Wrenfel

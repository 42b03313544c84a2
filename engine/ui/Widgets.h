#pragma once
// The UI widgets as a set: their registration with the engine's component types, and copies of a
// template object placed under a parent.
#include "engine/core/Object.h"

namespace engine {

// Registers every widget type (by name and as copyable), so object templates can name them and
// copies of objects carry them. Registering again does nothing new; call it after the engine's
// registry was reset.
void RegisterUiTypes();

// A copy of templateObject (its children and components included) made the last child of parent.
// Registers the widget types first; other component types on the template must be registered by
// their owners, or they are left out of the copy with an error on the console. The copy is active
// when the template is active by itself, even if the template sits under an inactive object.
// Throws DestroyedError for a destroyed template or parent.
Object* PlaceCopy(const Object& templateObject, Transform& parent);

}  // namespace engine

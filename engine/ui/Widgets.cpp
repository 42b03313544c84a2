/*
 * Registers the widget component types and places copies of template objects under a parent.
 */
#include "engine/ui/Widgets.h"

#include "engine/core/ComponentTypes.h"
#include "engine/core/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"

namespace engine {

void RegisterUiTypes() {
  ComponentTypes::Register<Image>();
  ComponentTypes::Register<TextLabel>();
  ComponentTypes::Register<RichTextLabel>();
  ComponentTypes::Register<Slider>();
  ComponentTypes::Register<Button>();
  ComponentTypes::Register<ScrollView>();
  ComponentTypes::Register<GridLayout>();
  ComponentTypes::Register<LayoutRect>();
}

Object* PlaceCopy(const Object& templateObject, Transform& parent) {
  // Checked before the copy is made, so a destroyed parent never leaves a stray copy behind.
  if (parent.GetObject().IsDestroyed())
    throw DestroyedError("PlaceCopy: the parent object has been destroyed");
  // Repeated on every call, so widgets are still copied after a registry reset, without the caller
  // having to register them again.
  RegisterUiTypes();
  return Instantiate(templateObject, &parent);
}

}  // namespace engine

#pragma once
// A scroll view: shows a window onto its content object, which may be larger than the view. The
// scroll position runs from 0 to 1 on each axis (0, 0: the content's top left in view; values
// outside are held at the nearer end).
#include "engine/core/Component.h"
#include "engine/core/Entity.h"
#include "engine/core/Object.h"
#include "engine/ui/Geometry.h"

namespace engine {

class ScrollView : public Component {
 public:
  // The object that scrolls; usually a child of the view's object.
  Object* Content() const { return content_.Get(); }
  void SetContent(Object* content) { content_ = content; }

  const Vector2& ScrollPosition() const { return position_; }
  void SetScrollPosition(const Vector2& position);

 private:
  Ref<Object> content_;
  Vector2 position_{};
};

}  // namespace engine

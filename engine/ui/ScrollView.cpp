/*
 * Stores the scroll position, clamping each axis separately: (1.5, -0.2) becomes (1, 0).
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>

namespace engine {

void ScrollView::SetScrollPosition(const Vector2& position) {
  position_ = {std::clamp(position.x, 0.f, 1.f), std::clamp(position.y, 0.f, 1.f)};
}

}  // namespace engine

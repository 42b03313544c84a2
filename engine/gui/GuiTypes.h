#pragma once
// The value types of the immediate-mode GUI: rectangles in screen pixels and captions.
#include <string>

namespace engine {

// x and y are the top left corner, in pixels from the screen's top left.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;

  bool Contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// The text of a button, toggle or label, with the tooltip shown while the pointer rests on it.
struct Caption {
  std::string text;
  std::string tooltip;
};

}  // namespace engine

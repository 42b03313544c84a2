#pragma once
// Where the UI widgets (engine/ui) are on screen, as the Display draws them every frame under the
// immediate-mode GUI, and as its pointer presses reach their buttons.
//
// Layout, from the roots down, in object creation order:
//   - an object with a layout rectangle is that size; its position is its centre: on screen from
//     the bottom left (y grows upwards, as scene positions do) for an object with no laid-out
//     parent, else from its parent's centre;
//   - the children of a grid layout fill its cells instead, row by row from the top left, as many
//     columns as fit the grid's width (at least one); inactive children take no cell;
//   - the content of a scroll view (its content object) starts at the view's top left, as wide as
//     the view and as high as its grid's rows (or its own rectangle); the scroll position moves it
//     over its overflow, and what leaves the view is cut off; the wheel over the view and a drag
//     that went down on it scroll it within its content, and a drag is no click;
//   - an object without a layout rectangle takes its parent's place.
// Drawn per object, parents before children: an image (its sprite, tinted by its colour), a
// slider (track and fill), the text of a text label (centred, markup of the rich-text label left
// out). A pointer click (press and release over the same button) presses the topmost button
// under it, through Button::Press.
// Main thread only.
#include <vector>

#include "engine/core/Object.h"
#include "engine/gui/GuiTypes.h"

namespace engine {

struct WidgetPlace {
  Object* object;
  Rect rect;  // where it is
  Rect clip;  // what of it can be seen
};

// Every object active in the hierarchy, in drawing order, with its place on the current screen.
std::vector<WidgetPlace> LayOutWidgets();

}  // namespace engine

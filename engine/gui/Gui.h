#pragma once
// The engine's immediate-mode GUI: what components call from their GUI pass (OnGuiPass) to draw
// debug screens over the frame. Drawn by the open Display (Display.h); while none is open every
// call does nothing and returns what it was given (a button is not pressed).
//
// Two ways to place things, as in any immediate-mode GUI:
//   - absolute: the calls that take a Rect draw exactly there (screen pixels, top left origin);
//   - automatic layout: the calls without one stack their items top to bottom in the current
//     window or scroll view; BeginRow/EndRow put them side by side instead.
//
// A window keeps its place from one pass to the next only through the Rect its caller stores
// back: Window returns the rectangle moved by a drag on its drag area.
// Calls outside a GUI pass, or that do not pair up (EndScrollView without BeginScrollView), throw
// std::logic_error. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "engine/gui/GuiTypes.h"
#include "engine/ui/Geometry.h"

namespace engine {

class Gui {
 public:
  // --- Windows ---------------------------------------------------------------------------------
  // A movable window: title bar, then what content(id) draws with automatic layout. Returns the
  // window's rectangle after this pass (moved when its drag area was dragged).
  static Rect Window(int id, const Rect& rect, const std::function<void(int id)>& content,
                     const std::string& title);
  // Inside a window's content: the part of the window (relative to its top left, clipped to the
  // window) that a drag moves the window by.
  static void DragArea(const Rect& area);

  // --- Scroll views ----------------------------------------------------------------------------
  // Automatic layout: a vertical scroll view filling the width and the height left over, less
  // reserveBelow pixels for what follows it. Returns the scroll position after this pass.
  static Vector2 BeginScrollView(Vector2 scrollPosition, float reserveBelow = 0);
  // Absolute: the view's frame on screen, and the content area (its origin and size; a size of 0
  // on an axis takes the frame's). Returns the scroll position after this pass.
  static Vector2 BeginScrollView(const Rect& frame, Vector2 scrollPosition, const Rect& content);
  static void EndScrollView();
  // Lays out `count` rows of one line of text each in the current layout and calls draw(row) for
  // the rows in view only, so a list of any length costs what its visible part costs.
  static void ClippedRows(int count, const std::function<void(int row)>& draw);
  // The height of one row of text or of one button, with the spacing after it.
  static float RowHeight();

  // --- Items -----------------------------------------------------------------------------------
  static void Label(const std::string& text);
  static void Label(const Rect& rect, const std::string& text);
  // True in the pass in which the button was pressed (released over it).
  static bool Button(const Caption& caption);
  static bool Button(const Rect& rect, const Caption& caption);
  // The toggle's state after this pass. expandWidth false keeps it to its own width in a row.
  static bool Toggle(bool value, const Caption& caption, bool expandWidth = true);
  // A single-line text field; returns the text after this pass's editing.
  static std::string TextField(const Rect& rect, const std::string& text);

  static void BeginRow();
  static void EndRow();

  // The colour of what items show (their text); white until set, for the rest of the pass.
  static void SetContentColor(const Color& color);
  static Color ContentColor();

  // --- What the last pass drew ---------------------------------------------------------------
  // Every item of the last finished pass, in drawing order, with its place on screen: for tests
  // that drive a screen like a user (find the button, click its middle) and check what it shows.
  struct Item {
    // A tooltip is listed when it shows, at the place of the item it belongs to.
    enum class Kind { Window, Label, Button, Toggle, TextField, Tooltip };
    Kind kind;
    std::string text;
    Rect rect;
    Color color;
    bool checked = false;  // toggles
  };
  static const std::vector<Item>& LastPass();
};

}  // namespace engine

#pragma once
// Internal to engine/gui: the state the GUI calls, the display and the widget painter share.
#include <SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/gui/Gui.h"

struct ImDrawData;
struct ImDrawList;
struct ImFontAtlas;

namespace engine {
struct Texture;
}

namespace engine::detail {

struct GuiPassState {
  bool inPass = false;
  Color contentColor = Color::White();
  std::vector<Gui::Item> items, lastItems;
  int windowDepth = 0;
  int windowId = 0;
  std::optional<Rect> windowMoved;  // the current window's rectangle after a drag this pass
  int scrollDepth = 0;
  std::vector<Vector2> scrollOrigins;  // each open scroll view's content origin
  bool inRow = false, rowFirst = true;
  bool screenWindowOpen = false;  // the full-screen host of absolute items outside windows
  int scrollCount = 0;            // scroll views begun this pass, for their ids
  int controlCount = 0;           // buttons, toggles and fields begun this pass, for their ids
  // Kept from pass to pass:
  int draggingWindow = 0;                      // the window whose drag area the pointer went down on; 0: none
  std::map<unsigned, Vector2> scrollReturned;  // what each scroll view returned last
};
GuiPassState& PassState();
// Between the GUI pass brackets of an open display: ImGui's frame is open.
bool GuiDrawing();
// Opens a pass (carrying over what passes keep) and closes it: what callers left open is closed,
// with an error on the console, so one faulty screen cannot break the frame's drawing.
void StartPass();
void FinishPass();

// Draws ImGui's draw lists with an SDL renderer (SDL_RenderGeometryRaw). Textures are
// SDL_Texture pointers in ImTextureID.
void RenderDrawData(SDL_Renderer* renderer, const ImDrawData& data);

// A sprite drawn with the renderer's own copy, which is much cheaper in the software renderer
// than textured triangles: queued for this frame and run, in draw order, by a draw-list callback.
void AddSpriteCopy(ImDrawList& list, SDL_Texture* texture, const SDL_Rect& source, const Rect& target,
                   const Rect& clip, const Color& tint);
void ForgetSpriteCopies();

// The font shared by every display of the process, built once with the glyphs the GUI needs.
ImFontAtlas& SharedFontAtlas();

// The texture of a sprite's image for the current renderer, decoded from its PNG bytes on first
// use; nullptr (with one error on the console) when they do not decode. Its size goes to w, h.
SDL_Texture* SpriteTexture(const std::shared_ptr<const Texture>& texture, int& w, int& h);

// Lays out and draws the UI widgets of the active objects into the draw list, and presses the
// button the pointer clicked when the GUI does not take the pointer.
void PaintWidgets(ImDrawList& drawList, bool pointerFree);
void ForgetWidgetPress();

}  // namespace engine::detail

#pragma once
// Test helpers for screens drawn by the engine's GUI: a fixture with a headless display, a way
// to find what the last pass drew and to click it like a user, and pixel checks on captures.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "engine/catalog/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/TestSupport.h"
#include "engine/gui/Display.h"
#include "engine/gui/Gui.h"
#include "engine/gui/RgbImage.h"

namespace engine {
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
}  // namespace engine

namespace engine::testing {

class GuiTest : public EngineTest {
 protected:
  void OpenHeadless(int width, int height) { Display::Open({DisplayMode::Headless, width, height, "test"}); }
};

// The first item of the last pass with this kind and text, if any.
inline std::optional<Gui::Item> FindItem(Gui::Item::Kind kind, const std::string& text) {
  for (const auto& item : Gui::LastPass())
    if (item.kind == kind && item.text == text) return item;
  return std::nullopt;
}

inline std::size_t CountItems(Gui::Item::Kind kind) {
  std::size_t n = 0;
  for (const auto& item : Gui::LastPass()) n += item.kind == kind;
  return n;
}

// Clicks the middle of rect and steps the two frames a click takes (press, release).
inline void ClickAndStep(const Rect& rect) {
  Input::Click(rect.x + rect.width / 2, rect.y + rect.height / 2);
  Engine::Step(2);
}

// Input as a window delivers it, pushed onto SDL's queue; the display takes it at the start of
// the next frame.
inline void PushEvent(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
// Characters typed (UTF-8), as one text event.
inline void TypeText(const std::string& text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  ASSERT_LT(text.size(), sizeof(event.text.text));
  text.copy(event.text.text, text.size());
  PushEvent(event);
}
// A key pressed and let go between two frames.
inline void TapKey(SDL_Scancode scancode) {
  SDL_Event event{};
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    PushEvent(event);
  }
}
// Wheel notches: positive away from the user (up), negative towards (down).
inline void TurnWheel(int notches) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = notches;
  PushEvent(event);
}
// A drag with the primary button from one point to another: press, move, release, a frame each.
inline void Drag(float x, float y, float toX, float toY) {
  Input::MoveMouse(x, y);
  Input::PressMouse(0);
  Engine::Step();
  Input::MoveMouse(toX, toY);
  Engine::Step();
  Input::ReleaseMouse(0);
  Engine::Step();
}

// Pixels of image inside rect (clipped) that match.
inline int CountPixels(const RgbImage& image, const Rect& rect,
                       const std::function<bool(RgbImage::Rgb)>& match) {
  int n = 0;
  int x0 = std::max(0, static_cast<int>(rect.x)), y0 = std::max(0, static_cast<int>(rect.y));
  int x1 = std::min(image.Width(), static_cast<int>(rect.x + rect.width));
  int y1 = std::min(image.Height(), static_cast<int>(rect.y + rect.height));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += match(image.At(x, y));
  return n;
}

inline bool IsRed(RgbImage::Rgb p) { return p.r > 180 && p.g < 80 && p.b < 80; }
inline bool IsYellow(RgbImage::Rgb p) { return p.r > 180 && p.g > 160 && p.b < 80; }

// A sprite of one white pixel, so an image shows its colour alone.
inline std::shared_ptr<const Sprite> WhiteSprite() {
  RgbImage pixel(1, 1);
  pixel.Set(0, 0, {255, 255, 255});
  auto texture = std::make_shared<Texture>(Texture{"white", pixel.EncodePng()});
  return std::make_shared<Sprite>(Sprite{"white", {0, 0, 1, 1}, texture});
}

}  // namespace engine::testing

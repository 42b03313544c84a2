// The UI widgets laid out on screen and drawn into the GUI's background draw list.
#include "engine/gui/WidgetPainter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "engine/catalog/Assets.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/gui/GuiInternal.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"

namespace engine {
namespace {

// Lays the active UI objects out afresh for a frame, draws them and turns pointer input into
// scrolling and button presses. LayOut sends a Walker down from the root objects, which collects
// the places in drawing order and the scroll views with their overflow. PaintWidgets first lets
// Scroll act on that layout, lays out again if a view moved, draws the places and then tests
// clicks against the same places. The pressed button and the drag are kept between frames in
// function statics, until the release or ForgetWidgetPress clears them.
Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

std::vector<Transform*> ActiveChildren(const Transform& t) {
  std::vector<Transform*> out;
  for (Transform* child : t.Children())
    if (!child->GetObject().IsDestroyed() && child->GetObject().ActiveSelf()) out.push_back(child);
  return out;
}

// A 250-pixel grid with 100-pixel cells gets 2 columns. The result is at least 1, even for a cell
// width of 0, so callers can divide by it.
int GridColumns(const GridLayout& grid, float width) {
  float cell = grid.CellSize().x;
  return cell > 0 ? std::max(1, static_cast<int>(std::floor(width / cell))) : 1;
}

// The height a scroll view's content needs.
float ContentHeight(const Object& content, float width, float fallback) {
  if (auto* grid = content.GetComponent<GridLayout>()) {
    // Rows are rounded up: 7 active children in 3 columns give (7 + 2) / 3 = 3 rows, and no
    // children give 0.
    auto n = static_cast<int>(ActiveChildren(content.GetTransform()).size());
    int columns = GridColumns(*grid, width);
    return static_cast<float>((n + columns - 1) / columns) * grid->CellSize().y;
  }
  if (auto* rect = content.GetComponent<LayoutRect>()) return rect->Size().y;
  return fallback;
}

// A scroll view as laid out: what of it is in view, and how far its content reaches past it.
struct ScrollPlace {
  ScrollView* view;
  Rect visible;
  float overflow;
};

struct Walker {
  std::vector<WidgetPlace> places;
  std::vector<ScrollPlace> scrolls;
  float screenHeight = static_cast<float>(Screen::Height());

  // parent: the parent's place when it is laid out by a rectangle (nullptr otherwise); cell: the
  // place a grid or scroll view gives this object.
  void Visit(Object& object, const Rect& inherited, bool parentLaidOut, const Rect* given, const Rect& clip) {
    Rect rect = inherited;
    bool laidOut = parentLaidOut;
    if (given) {
      rect = *given;
      laidOut = true;
    } else if (auto* layout = object.GetComponent<LayoutRect>()) {
      // The position is the centre and y grows upwards, so y is subtracted. In a laid-out parent
      // at (100, 100) sized 200 x 100, position (10, 20) and size 50 x 30 give the centre (210,
      // 130) and the top left corner (185, 115).
      Vector2 size = layout->Size();
      Vector3 pos = layout->Position();
      float cx = parentLaidOut ? inherited.x + inherited.width / 2 + pos.x : pos.x;
      float cy = parentLaidOut ? inherited.y + inherited.height / 2 - pos.y : screenHeight - pos.y;
      rect = {cx - size.x / 2, cy - size.y / 2, size.x, size.y};
      laidOut = true;
    }
    // Recorded before the children are visited, which puts them on top of it. rect stays uncut, so
    // that a partly hidden widget keeps its full geometry for drawing, and only clip shrinks.
    places.push_back({&object, rect, Intersect(rect, clip)});

    auto children = ActiveChildren(object.GetTransform());
    if (auto* view = object.GetComponent<ScrollView>()) {
      Rect inner = Intersect(rect, clip);
      Object* content = view->Content();
      // A view without a content object set falls back to the one found under the name "Content".
      // Only a direct, active child is then laid out as content by the loop below.
      if (!content) {
        Transform* named = object.GetTransform().Find("Content");
        content = named ? &named->GetObject() : nullptr;
      }
      for (Transform* child : children) {
        Object& c = child->GetObject();
        if (&c != content) {
          Visit(c, rect, laidOut, nullptr, inner);
          continue;
        }
        // The scroll position is a fraction of the overflow. Content 500 high in a view 200 high
        // overflows by 300, so position 0.5 shifts it up by 150. Content that fits has overflow 0
        // and stays put.
        float height = ContentHeight(c, rect.width, rect.height);
        float overflow = std::max(0.f, height - rect.height);
        scrolls.push_back({view, inner, overflow});
        Rect placed{rect.x, rect.y - view->ScrollPosition().y * overflow, rect.width, height};
        Visit(c, placed, true, &placed, inner);
      }
      // The children have been visited; going on to the loop at the end would place them twice.
      return;
    }
    if (auto* grid = object.GetComponent<GridLayout>()) {
      int columns = GridColumns(*grid, rect.width);
      Vector2 cellSize = grid->CellSize();
      for (std::size_t i = 0; i < children.size(); ++i) {
        // With 3 columns, child 4 lands in column 1 of row 1, both counted from 0.
        int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        Rect cell{rect.x + col * cellSize.x, rect.y + row * cellSize.y, cellSize.x, cellSize.y};
        Visit(children[i]->GetObject(), cell, true, &cell, clip);
      }
      return;
    }
    for (Transform* child : children) Visit(child->GetObject(), rect, laidOut, nullptr, clip);
  }
};

// Drops whatever stands between a '<' and the next '>', whether or not it is a known tag:
// "<b>Hi</b>" becomes "Hi". A '<' with no '>' after it is kept as text.
std::string WithoutMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      auto close = text.find('>', i);
      if (close != std::string::npos) {
        i = close;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void DrawImage(ImDrawList& list, const Image& image, const Rect& r, const Rect& clip) {
  const auto& sprite = image.GetSprite();
  int w = 0, h = 0;
  SDL_Texture* texture = detail::SpriteTexture(sprite->texture, w, h);
  if (!texture || w <= 0 || h <= 0 || r.width <= 0 || r.height <= 0) return;
  SpriteRect s = sprite->rect;
  // A sprite rectangle without a size stands for the whole texture.
  if (s.width <= 0 || s.height <= 0) s = {0, 0, w, h};
  detail::AddSpriteCopy(list, texture, SDL_Rect{s.x, s.y, s.width, s.height}, r, clip, image.GetColor());
}

void DrawSlider(ImDrawList& list, const Slider& slider, const Rect& r) {
  // The bar is a third of the rectangle's height but at least 4 pixels: height 30 gives half = 5,
  // and height 6 is raised to half = 2.
  float mid = r.y + r.height / 2, half = std::max(2.f, r.height / 6);
  list.AddRectFilled(ImVec2(r.x, mid - half), ImVec2(r.x + r.width, mid + half), IM_COL32(90, 90, 90, 255));
  list.AddRectFilled(ImVec2(r.x, mid - half), ImVec2(r.x + r.width * slider.NormalizedValue(), mid + half),
                     IM_COL32(230, 230, 230, 255));
}

void DrawText(ImDrawList& list, const std::string& text, const Rect& r) {
  ImFont* font = ImGui::GetFont();
  float size = ImGui::GetFontSize();
  // Measured with the same wrap width as it is drawn with, or wrapped text would be off centre. A
  // width of 0 turns wrapping off, and the text is then centred on r.x.
  ImVec2 extent = font->CalcTextSizeA(size, r.width > 0 ? r.width : FLT_MAX, r.width, text.c_str());
  ImVec2 at(r.x + (r.width - extent.x) / 2, r.y + (r.height - extent.y) / 2);
  list.AddText(font, size, at, IM_COL32_WHITE, text.c_str(), nullptr, r.width);
}

// The button the pointer went down on, until it goes up.
Ref<Button>& PressedButton() {
  static Ref<Button> pressed;
  return pressed;
}

// Searches backwards because later places are drawn on top. Testing clip instead of rect keeps a
// button's scrolled-away part from taking the pointer.
Button* ButtonAt(const std::vector<WidgetPlace>& places, float x, float y) {
  for (auto it = places.rbegin(); it != places.rend(); ++it)
    if (auto* button = it->object->GetComponent<Button>(); button && it->clip.Contains(x, y)) return button;
  return nullptr;
}

Walker LayOut() {
  Walker walker;
  // Roots inherit the whole screen as their place but do not count as having a laid-out parent, so
  // their positions are measured from the screen's bottom left.
  Rect screen{0, 0, static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
  for (Object* object : AllObjects())
    if (object->GetTransform().Parent() == nullptr && object->ActiveSelf())
      walker.Visit(*object, screen, false, nullptr, screen);
  return walker;
}

// The topmost scroll view under the point whose content reaches past it.
const ScrollPlace* ScrollAt(const std::vector<ScrollPlace>& scrolls, float x, float y) {
  for (auto it = scrolls.rbegin(); it != scrolls.rend(); ++it)
    if (it->overflow > 0 && it->visible.Contains(x, y)) return &*it;
  return nullptr;
}

// A drag that went down on a scroll view: it scrolls once the pointer has moved far enough, and
// from then on the press no longer counts as a click.
struct ScrollDrag {
  Ref<ScrollView> view;
  float startY = 0;
  float startPosition = 0;
  bool moving = false;
};
ScrollDrag& Drag() {
  static ScrollDrag drag;
  return drag;
}
constexpr float kDragStart = 8;  // pixels

// Scrolls by the wheel and by a drag; true when a view moved.
bool Scroll(const std::vector<ScrollPlace>& scrolls, bool pointerFree, float wheel) {
  float x = Input::MouseX(), y = Input::MouseY();
  bool moved = false;
  auto scrollTo = [&](ScrollView& view, float position) {
    // The position is read back after the set, so a request that changes nothing does not cause a
    // second layout.
    Vector2 before = view.ScrollPosition();
    view.SetScrollPosition({before.x, position});
    moved |= !(view.ScrollPosition() == before);
  };
  if (wheel != 0 && pointerFree)
    if (const ScrollPlace* place = ScrollAt(scrolls, x, y)) {
      // A notch moves as far as in the immediate-mode GUI's views.
      float step = std::floor(std::min(5 * ImGui::GetFontSize(), place->visible.height * 0.67f));
      // Turns pixels into a fraction of the overflow, which ScrollAt guarantees is above 0. With
      // an 18-pixel font, a view 200 high and overflow 300, the step is min(90, 134) = 90, so one
      // notch changes the position by 0.3.
      scrollTo(*place->view, place->view->ScrollPosition().y - wheel * step / place->overflow);
    }

  ScrollDrag& drag = Drag();
  if (Input::MouseButtonDown(0)) {
    // A new press always discards the old drag, also when it lands on no scroll view.
    drag = {};
    if (const ScrollPlace* place = pointerFree ? ScrollAt(scrolls, x, y) : nullptr)
      drag = {place->view, y, place->view->ScrollPosition().y, false};
  }
  ScrollView* view = drag.view.Get();
  // The release frame counts too, so the pointer's last movement is not lost.
  if (view && (Input::MouseButton(0) || Input::MouseButtonUp(0))) {
    float dy = y - drag.startY;
    // Once set, moving stays set until the drag is cleared, even if the pointer returns to where
    // it started.
    if (!drag.moving && std::fabs(dy) >= kDragStart) drag.moving = true;
    if (drag.moving)
      for (const auto& place : scrolls)
        if (place.view == view && place.overflow > 0)
          scrollTo(*view, drag.startPosition - dy / place.overflow);
  }
  return moved;
}

}  // namespace

std::vector<WidgetPlace> LayOutWidgets() { return std::move(LayOut().places); }

namespace detail {

void PaintWidgets(ImDrawList& list, bool pointerFree) {
  Walker layout = LayOut();
  // Scrolling comes before drawing, and the new layout replaces the old places, so drawing and the
  // click test both use the moved positions in this frame.
  if (Scroll(layout.scrolls, pointerFree, ImGui::GetIO().MouseWheel)) layout = LayOut();
  const auto& places = layout.places;
  for (const auto& place : places) {
    if (place.clip.width <= 0 || place.clip.height <= 0) continue;
    list.PushClipRect(ImVec2(place.clip.x, place.clip.y),
                      ImVec2(place.clip.x + place.clip.width, place.clip.y + place.clip.height), true);
    for (Component* c : place.object->Components()) {
      if (!c->IsActiveAndEnabled()) continue;
      if (auto* image = dynamic_cast<Image*>(c); image && image->IsShown())
        DrawImage(list, *image, place.rect, place.clip);
      if (auto* slider = dynamic_cast<Slider*>(c)) DrawSlider(list, *slider, place.rect);
      if (auto* label = dynamic_cast<TextLabelBase*>(c)) {
        const std::string& text = label->Text();
        DrawText(list, dynamic_cast<RichTextLabel*>(c) ? WithoutMarkup(text) : text, place.rect);
      }
    }
    list.PopClipRect();
  }

  // Presses are handled after drawing because Press may run code that changes objects, while
  // places holds plain pointers to them.
  float x = Input::MouseX(), y = Input::MouseY();
  if (Input::MouseButtonDown(0)) PressedButton() = pointerFree ? ButtonAt(places, x, y) : nullptr;
  if (Drag().moving) PressedButton().Reset();  // a drag is no click
  if (Input::MouseButtonUp(0)) {
    Button* pressed = PressedButton().Get();
    // Cleared before Press, so the code it runs finds no press or drag still pending. A press and
    // release seen in the same frame still make a click.
    PressedButton().Reset();
    Drag() = {};
    if (pressed && pointerFree && ButtonAt(places, x, y) == pressed) pressed->Press();
  }
}

// Drops the pending press and drag, so a later release presses nothing.
void ForgetWidgetPress() {
  PressedButton().Reset();
  Drag() = {};
}

}  // namespace detail
}  // namespace engine

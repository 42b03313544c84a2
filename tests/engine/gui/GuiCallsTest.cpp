// The immediate-mode calls, driven like a user on a headless display: a screen function draws,
// the test clicks what the last pass showed.
#include <functional>

#include "GuiTestSupport.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine::testing {
namespace {

// Runs a test's own function as the GUI pass, so each test can write its screen as a lambda. These
// lambdas capture the test's locals by reference, so frames may be stepped only while those locals
// are alive.
class Screen : public Component {
 public:
  std::function<void()> draw;

 protected:
  void OnGuiPass() override {
    if (draw) draw();
  }
};

class GuiCallsTest : public GuiTest {
 protected:
  Screen& MakeScreen(std::function<void()> draw) {
    auto* screen = Object::Create("screen")->AddComponent<Screen>();
    screen->draw = std::move(draw);
    return *screen;
  }
};

TEST_F(GuiCallsTest, WithoutDisplayCallsReturnWhatTheyWereGiven) {
  Rect moved{1, 2, 3, 4};
  // The starting values differ from the expected results, so a call that never ran or returned
  // something else cannot pass unnoticed.
  bool pressed = true, toggled = false;
  std::string text;
  MakeScreen([&] {
    moved = Gui::Window(
        7, {10, 10, 100, 100}, [](int) { Gui::Label("x"); }, "w");
    pressed = Gui::Button({"b", ""});
    toggled = Gui::Toggle(true, {"t", ""});
    text = Gui::TextField({0, 0, 50, 20}, "kept");
  });
  Engine::Step();
  EXPECT_EQ(moved, (Rect{10, 10, 100, 100}));
  EXPECT_FALSE(pressed);
  EXPECT_TRUE(toggled);
  EXPECT_EQ(text, "kept");
}

TEST_F(GuiCallsTest, CallsOutsideTheGuiPassAreRefused) {
  OpenHeadless(320, 240);
  // A display is open here, yet the call comes from the test body and not from OnGuiPass, which is
  // what must be refused.
  EXPECT_THROW(Gui::Label("x"), std::logic_error);
}

TEST_F(GuiCallsTest, AButtonReportsOneClickInThePassOfTheRelease) {
  OpenHeadless(400, 300);
  int presses = 0;
  // Adds up the result of each pass, so a click reported in two passes would count as 2.
  MakeScreen([&] { presses += Gui::Button({10, 10, 120, 40}, {"Press me", ""}); });
  Engine::Step();
  auto button = FindItem(Gui::Item::Kind::Button, "Press me");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->rect, (Rect{10, 10, 120, 40}));

  Input::Click(button->rect.x + 60, button->rect.y + 20);
  Engine::Step();
  EXPECT_EQ(presses, 0);  // down
  Engine::Step();
  EXPECT_EQ(presses, 1);  // up over it
  Engine::Step(3);
  EXPECT_EQ(presses, 1);

  // The button spans 10..130 across and 10..50 down, so this click misses it.
  Input::Click(300, 250);  // elsewhere
  Engine::Step(2);
  EXPECT_EQ(presses, 1);
}

TEST_F(GuiCallsTest, TypingReachesTheFocusedTextFieldOnly) {
  OpenHeadless(400, 300);
  std::string text = "ab", other = "x";
  MakeScreen([&] {
    // The returned text is stored and handed back on the next pass, so edits build up in the
    // test's own variable.
    text = Gui::TextField({10, 10, 200, 30}, text);
    other = Gui::TextField({10, 100, 200, 30}, other);
  });
  Engine::Step();
  TypeText("lost");  // no field has the focus yet
  Engine::Step();
  EXPECT_EQ(text, "ab");

  // The middle of this area is (110, 20), inside the first field only.
  ClickAndStep({10, 10, 200, 20});
  TypeText("c中");
  Engine::Step();
  EXPECT_EQ(text, "abc中");
  // Two taps between two frames: each one counts.
  TapKey(SDL_SCANCODE_BACKSPACE);
  TapKey(SDL_SCANCODE_BACKSPACE);
  Engine::Step(4);
  // The first backspace removes 中 whole, though it is three bytes in UTF-8, and the second removes
  // c.
  EXPECT_EQ(text, "ab");
  TypeText("d");
  TapKey(SDL_SCANCODE_RETURN);  // ends the editing
  Engine::Step(2);
  // Return took the focus away, so this letter must be dropped and the text stays "abd".
  TypeText("e");
  Engine::Step();
  EXPECT_EQ(text, "abd");
  EXPECT_EQ(other, "x");
  auto field = FindItem(Gui::Item::Kind::TextField, "abd");
  EXPECT_TRUE(field);
}

TEST_F(GuiCallsTest, ATogglesStateFollowsClicksInARow) {
  OpenHeadless(400, 300);
  bool value = false;
  int clears = 0;
  MakeScreen([&] {
    Gui::Window(
        1, {0, 0, 400, 200},
        [&](int) {
          Gui::BeginRow();
          clears += Gui::Button({"Clear", "Clear it."});
          value = Gui::Toggle(value, {"Collapse", "Hide it."}, false);
          Gui::EndRow();
        },
        "Row");
  });
  Engine::Step();
  auto clear = FindItem(Gui::Item::Kind::Button, "Clear");
  auto toggle = FindItem(Gui::Item::Kind::Toggle, "Collapse");
  ASSERT_TRUE(clear && toggle);
  EXPECT_NEAR(clear->rect.y, toggle->rect.y, 1.0);  // side by side
  EXPECT_GT(toggle->rect.x, clear->rect.x + clear->rect.width - 1);

  ClickAndStep(toggle->rect);
  EXPECT_TRUE(value);
  // The item drawn in the last pass must show the new state too, not just the returned value.
  EXPECT_TRUE(FindItem(Gui::Item::Kind::Toggle, "Collapse")->checked);
  ClickAndStep(toggle->rect);
  EXPECT_FALSE(value);
  EXPECT_EQ(clears, 0);
}

TEST_F(GuiCallsTest, AWindowMovesByADragOnItsDragAreaOnly) {
  OpenHeadless(640, 480);
  Rect rect{40, 40, 300, 200};
  MakeScreen([&] {
    // The window's returned place is passed in again on the next pass; without this a drag would
    // not add up.
    rect = Gui::Window(
        5, rect,
        [](int) {
          Gui::Label("body");
          // Far wider than the window, so the top 20 pixels drag it across its full width.
          Gui::DragArea({0, 0, 10000, 20});
        },
        "Drag");
  });
  Engine::Step();

  // Press on the title bar, move by (30, 50) over two frames, release.
  Input::MoveMouse(100, 50);
  Input::PressMouse(0);
  Engine::Step();
  Input::MoveMouse(115, 75);
  Engine::Step();
  Input::MoveMouse(130, 100);
  Engine::Step();
  Input::ReleaseMouse(0);
  Engine::Step();
  // Two moves of (15, 25) make (30, 50), so the corner goes from (40, 40) to (70, 90) and the size
  // stays. The window moves under the pointer meanwhile, so a step counted twice would show here.
  EXPECT_EQ(rect, (Rect{70, 90, 300, 200}));

  // A drag that starts in the body does not move it.
  Input::MoveMouse(150, 200);
  // The window's top is now at 90, so the press at y 200 is 110 below it, well past the 20-pixel
  // drag strip.
  Input::PressMouse(0);
  Engine::Step();
  Input::MoveMouse(190, 260);
  Engine::Step();
  Input::ReleaseMouse(0);
  Engine::Step();
  EXPECT_EQ(rect, (Rect{70, 90, 300, 200}));
}

TEST_F(GuiCallsTest, ClippedRowsLayOutOnlyTheRowsInView) {
  OpenHeadless(400, 300);
  Vector2 scroll{0, 0};
  MakeScreen([&] {
    Gui::Window(
        2, {0, 0, 400, 300},
        [&](int) {
          scroll = Gui::BeginScrollView(scroll);
          Gui::ClippedRows(100000, [](int row) { Gui::Label("row " + std::to_string(row)); });
          Gui::EndScrollView();
        },
        "Rows");
  });
  Engine::Step(2);
  auto labels = CountItems(Gui::Item::Kind::Label);
  // Loose limits, since the row height is not fixed by the test; what counts is that a few dozen
  // rows at most are laid out, not 100000.
  EXPECT_GT(labels, 5u);
  EXPECT_LT(labels, 40u);
  EXPECT_TRUE(FindItem(Gui::Item::Kind::Label, "row 0"));

  auto row0 = FindItem(Gui::Item::Kind::Label, "row 0"), row1 = FindItem(Gui::Item::Kind::Label, "row 1");
  ASSERT_TRUE(row0 && row1);
  // Measured from top to top, so it includes any gap between rows, and row n starts at n * pitch
  // in the content.
  float pitch = row1->rect.y - row0->rect.y;

  // A scroll position the caller sets is taken, and the rows there are laid out.
  scroll = {0, pitch * 50000};
  Engine::Step(3);
  // Halfway down 100000 rows is within the content, so the position must come back exactly as set,
  // not clamped.
  EXPECT_EQ(scroll.y, pitch * 50000);
  EXPECT_FALSE(FindItem(Gui::Item::Kind::Label, "row 0"));
  EXPECT_TRUE(FindItem(Gui::Item::Kind::Label, "row 50000"));
  EXPECT_LT(CountItems(Gui::Item::Kind::Label), 40u);
}

TEST_F(GuiCallsTest, AbsoluteScrollViewPlacesItsItemsInItsContentArea) {
  OpenHeadless(400, 600);
  MakeScreen([&] {
    // The content area starts at the view's own corner and the scroll is zero, so content
    // positions equal screen positions and the buttons must be found at the rects given.
    Gui::BeginScrollView({35, 160, 125, 300}, {0, 0}, {35, 160, 0, 1000});
    Gui::Button({35, 160, 100, 80}, {"first", ""});
    Gui::Button({35, 265, 100, 80}, {"second", ""});
    Gui::EndScrollView();
    // Left of this label the view ends at x 160, and its top is at y 160, so the label lies
    // outside it. With the view ended, it must be neither shifted nor clipped.
    Gui::Label({180, 100, 200, 50}, "log text");
  });
  Engine::Step(2);
  auto first = FindItem(Gui::Item::Kind::Button, "first");
  auto second = FindItem(Gui::Item::Kind::Button, "second");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->rect, (Rect{35, 160, 100, 80}));
  EXPECT_EQ(second->rect, (Rect{35, 265, 100, 80}));
  auto label = FindItem(Gui::Item::Kind::Label, "log text");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->rect.x, 180);
  EXPECT_EQ(label->rect.y, 100);
}

TEST_F(GuiCallsTest, ContentColourTintsTheTextOfLaterItems) {
  OpenHeadless(300, 120);
  MakeScreen([&] {
    Gui::SetContentColor(Color::Red());
    Gui::Label({10, 10, 200, 30}, "RED TEXT");
    // The colour holds until it is set again, so the second label needs this reset.
    Gui::SetContentColor(Color::White());
    Gui::Label({10, 60, 200, 30}, "WHITE TEXT");
  });
  Engine::Step();
  RgbImage shot = Display::Capture({0, 0, 300, 120});
  // Each strip holds one label. The limit is low because smoothed glyph edges may be too dark to
  // count as red; white text fails the test through its high green and blue.
  EXPECT_GT(CountPixels(shot, {0, 0, 300, 50}, IsRed), 20);
  EXPECT_EQ(CountPixels(shot, {0, 50, 300, 70}, IsRed), 0);
  EXPECT_EQ(FindItem(Gui::Item::Kind::Label, "RED TEXT")->color, Color::Red());
}

TEST_F(GuiCallsTest, CjkCaptionsAreDrawnWithGlyphs) {
  OpenHeadless(300, 100);
  MakeScreen([&] {
    Gui::Label({10, 10, 280, 40}, "登录 解除授权 广告 反馈");
    Gui::Label({10, 55, 280, 40}, "?? ???? ?? ??");  // what missing glyphs would show
  });
  Engine::Step();
  RgbImage shot = Display::Capture({0, 0, 300, 100});
  auto lit = [](RgbImage::Rgb p) { return p.r > 128; };
  // Both lines have ten characters in the same groups. Real CJK glyphs have many more strokes than
  // question marks, so twice the lit pixels tells them from fallback marks, which would give about
  // equal counts.
  EXPECT_GT(CountPixels(shot, {0, 0, 300, 50}, lit), 2 * CountPixels(shot, {0, 50, 300, 50}, lit));
}

}  // namespace
}  // namespace engine::testing

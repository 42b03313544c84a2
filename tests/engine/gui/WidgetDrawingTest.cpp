// The UI widgets on screen: where the layout puts them, and pointer clicks on their buttons.
#include <numeric>

#include "GuiTestSupport.h"
#include "engine/core/Screen.h"
#include "engine/gui/WidgetPainter.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"

namespace engine::testing {
namespace {

class WidgetDrawingTest : public GuiTest {};

Object* WithRect(const char* name, Vector2 size, Vector3 position, Transform* parent = nullptr) {
  auto* object = Object::Create(name);
  if (parent) object->GetTransform().SetParent(parent);
  auto* rect = object->AddComponent<LayoutRect>();
  rect->SetSize(size);
  rect->SetPosition(position);
  return object;
}

Rect PlaceOf(const std::vector<WidgetPlace>& places, const Object* object, bool clip = false) {
  for (const auto& p : places)
    if (p.object == object) return clip ? p.clip : p.rect;
  ADD_FAILURE() << "not laid out: " << object->Name();
  return {};
}

TEST_F(WidgetDrawingTest, LayoutPlacesRectanglesGridCellsAndScrolledContent) {
  Screen::SetSize(400, 300);
  auto* root = WithRect("root", {200, 100}, {200, 200, 0});  // centre 200 across, 100 down
  auto* child =
      WithRect("child", {20, 10}, {50, 20, 0}, &root->GetTransform());  // right and up of the centre
  auto* plain = Object::Create("plain");
  plain->GetTransform().SetParent(&child->GetTransform());

  auto* view = WithRect("view", {100, 100}, {100, 200, 0});  // 50..150 across and down
  auto* scroll = view->AddComponent<ScrollView>();
  auto* content = Object::Create("Content");
  content->GetTransform().SetParent(&view->GetTransform());
  content->AddComponent<GridLayout>()->SetCellSize({45, 40});
  std::vector<Object*> cells;
  for (int i = 0; i < 5; ++i) {
    cells.push_back(WithRect("cell", {1, 1}, {}, &content->GetTransform()));
  }
  cells[3]->SetActive(false);  // takes no cell

  auto places = LayOutWidgets();
  EXPECT_EQ(PlaceOf(places, root), (Rect{100, 50, 200, 100}));
  EXPECT_EQ(PlaceOf(places, child), (Rect{240, 75, 20, 10}));
  EXPECT_EQ(PlaceOf(places, plain), PlaceOf(places, child));
  EXPECT_EQ(PlaceOf(places, content), (Rect{50, 50, 100, 80}));  // two columns, two rows
  EXPECT_EQ(PlaceOf(places, cells[0]), (Rect{50, 50, 45, 40}));
  EXPECT_EQ(PlaceOf(places, cells[1]), (Rect{95, 50, 45, 40}));
  EXPECT_EQ(PlaceOf(places, cells[2]), (Rect{50, 90, 45, 40}));
  EXPECT_EQ(PlaceOf(places, cells[4]), (Rect{95, 90, 45, 40}));

  // Four more cells overflow the view by 60: scrolled to the end, the content moves up by that.
  for (int i = 0; i < 4; ++i) WithRect("more", {1, 1}, {}, &content->GetTransform());
  scroll->SetScrollPosition({0, 1});
  places = LayOutWidgets();
  EXPECT_EQ(PlaceOf(places, content), (Rect{50, -10, 100, 160}));
  EXPECT_EQ(PlaceOf(places, cells[0], true).height, 0);                // above the view
  EXPECT_EQ(PlaceOf(places, cells[4], true), (Rect{95, 50, 45, 20}));  // cut by the view
}

TEST_F(WidgetDrawingTest, AClickPressesTheButtonUnderThePointerOnly) {
  OpenHeadless(300, 200);
  auto* object = WithRect("button", {100, 40}, {150, 100, 0});
  auto* image = object->AddComponent<Image>();
  image->SetSprite(WhiteSprite());
  image->SetColor({0, 0, 1, 1});
  auto* button = object->AddComponent<Button>();
  auto* label = Object::Create("Text");
  label->GetTransform().SetParent(&object->GetTransform());
  label->AddComponent<TextLabel>()->SetText("OK");
  int presses = 0;
  button->AddListener([&] { ++presses; });
  Engine::Step();

  ClickAndStep({100, 80, 100, 40});
  EXPECT_EQ(presses, 1);
  ClickAndStep({0, 0, 40, 40});
  EXPECT_EQ(presses, 1);
  // Pressed on the button, released elsewhere: no press.
  Input::MoveMouse(150, 100);
  Input::PressMouse(0);
  Engine::Step();
  Input::MoveMouse(10, 10);
  Input::ReleaseMouse(0);
  Engine::Step();
  EXPECT_EQ(presses, 1);

  RgbImage shot = Display::Capture({0, 0, 300, 200});
  EXPECT_EQ(shot.At(105, 85), (RgbImage::Rgb{0, 0, 255}));
  // The caption is drawn in the middle.
  EXPECT_GT(CountPixels(shot, {130, 90, 40, 20}, [](RgbImage::Rgb p) { return p.r > 128; }), 10);
}

TEST_F(WidgetDrawingTest, AGuiWindowOverAButtonTakesTheClick) {
  OpenHeadless(300, 200);
  auto* object = WithRect("button", {300, 200}, {150, 100, 0});
  int presses = 0;
  object->AddComponent<Button>()->AddListener([&] { ++presses; });
  struct Over : Component {
    void OnGuiPass() override {
      Gui::Window(
          9, {50, 50, 200, 100}, [](int) { Gui::Label("over"); }, "Over");
    }
  };
  Object::Create("gui")->AddComponent<Over>();
  Engine::Step(2);
  ClickAndStep({100, 100, 10, 10});
  EXPECT_EQ(presses, 0);
  ClickAndStep({10, 10, 10, 10});
  EXPECT_EQ(presses, 1);
}

// A view 100 x 100 at (50, 50) over a one-column grid of rows 40 high, each a blue button face.
struct ScrolledRows {
  Object* view;
  ScrollView* scroll;
  Object* content;
  std::vector<int> presses;

  explicit ScrolledRows(int rows) {
    view = WithRect("view", {100, 100}, {100, 200, 0});
    scroll = view->AddComponent<ScrollView>();
    content = Object::Create("Content");
    content->GetTransform().SetParent(&view->GetTransform());
    content->AddComponent<GridLayout>()->SetCellSize({100, 40});
    presses.assign(static_cast<std::size_t>(rows), 0);
    for (int i = 0; i < rows; ++i) {
      auto* row = Object::Create("row");
      row->GetTransform().SetParent(&content->GetTransform());
      auto* face = row->AddComponent<Image>();
      face->SetSprite(WhiteSprite());
      face->SetColor({0, 0, 1, 1});
      row->AddComponent<Button>()->AddListener([this, i] { ++presses[static_cast<std::size_t>(i)]; });
    }
  }
  float ContentTop() const { return PlaceOf(LayOutWidgets(), content).y; }
};

TEST_F(WidgetDrawingTest, AScrollViewScrollsByWheelAndDragWithinItsContent) {
  OpenHeadless(300, 300);
  ScrolledRows list(6);  // 240 high: 140 past the view
  Input::MoveMouse(100, 100);
  Engine::Step();

  TurnWheel(-1);
  Engine::Step();
  const float notch = 50 - list.ContentTop();
  EXPECT_GT(notch, 10);
  EXPECT_LE(notch, 67);  // at most two thirds of the view
  TurnWheel(1);
  Engine::Step();
  EXPECT_EQ(list.ContentTop(), 50);
  TurnWheel(-50);
  Engine::Step();
  EXPECT_EQ(list.ContentTop(), 50 - 140);
  EXPECT_EQ(list.scroll->ScrollPosition().y, 1);

  // Outside the view the wheel does nothing.
  Input::MoveMouse(250, 250);
  Engine::Step();
  TurnWheel(50);
  Engine::Step();
  EXPECT_EQ(list.ContentTop(), 50 - 140);

  // Dragged down by 70 from the end: half way back, and the row pressed on is not pressed.
  Drag(100, 60, 100, 130);
  EXPECT_EQ(list.ContentTop(), 50 - 70);
  // Past the start: held at the start.
  Drag(100, 60, 100, 290);
  EXPECT_EQ(list.ContentTop(), 50);
  EXPECT_EQ(list.presses, std::vector<int>(6, 0));

  // A press that moves less than a drag is a click; the last row, scrolled into view, takes it.
  Drag(100, 100, 103, 104);
  EXPECT_EQ(list.presses[1], 1);
  Drag(100, 148, 100, 0);
  EXPECT_EQ(list.ContentTop(), 50 - 140);
  ClickAndStep({50, 130, 100, 20});
  EXPECT_EQ(list.presses[5], 1);
  EXPECT_EQ(std::accumulate(list.presses.begin(), list.presses.end(), 0), 2);
}

TEST_F(WidgetDrawingTest, AContentThatFitsDoesNotScroll) {
  OpenHeadless(300, 300);
  ScrolledRows list(2);
  Input::MoveMouse(100, 100);
  Engine::Step();
  TurnWheel(-3);
  Engine::Step();
  Drag(100, 130, 100, 60);
  EXPECT_EQ(list.ContentTop(), 50);
  EXPECT_EQ(list.scroll->ScrollPosition().y, 0);
}

TEST_F(WidgetDrawingTest, ARowCutByTheViewShowsItsFaceUpToTheViewsEdge) {
  OpenHeadless(300, 300);
  ScrolledRows list(4);  // 60 past the view
  for (float position : {0.f, 0.5f}) {
    SCOPED_TRACE(position);
    // 0: the third row is cut in half; 0.5: 30 up, the first and the last show 10 of their 40.
    list.scroll->SetScrollPosition({0, position});
    Engine::Step();
    RgbImage shot = Display::Capture({0, 0, 300, 300});
    auto blue = [](RgbImage::Rgb p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    // Inside the view every pixel is a face (rows touch); outside it none is.
    EXPECT_EQ(CountPixels(shot, {50, 50, 100, 100}, blue), 100 * 100);
    EXPECT_EQ(CountPixels(shot, {0, 0, 300, 50}, blue), 0);
    EXPECT_EQ(CountPixels(shot, {0, 150, 300, 150}, blue), 0);
  }
}

TEST_F(WidgetDrawingTest, MouseClicksTakeTwoFramesAndQuickOnesAreNotLost) {
  Input::Click(5, 6);
  Engine::Step();
  EXPECT_TRUE(Input::MouseButtonDown(0));
  EXPECT_TRUE(Input::MouseButton(0));
  EXPECT_EQ(Input::MouseX(), 5);
  EXPECT_EQ(Input::MouseY(), 6);
  Engine::Step();
  EXPECT_TRUE(Input::MouseButtonUp(0));
  EXPECT_FALSE(Input::MouseButton(0));
  Engine::Step();
  EXPECT_FALSE(Input::MouseButtonUp(0));

  // A press and release reported between two frames, as a window may deliver them.
  Input::PressMouse(1);
  Input::ReleaseMouse(1);
  Engine::Step();
  EXPECT_TRUE(Input::MouseButtonDown(1));
  Engine::Step();
  EXPECT_TRUE(Input::MouseButtonUp(1));
  EXPECT_FALSE(Input::MouseButton(7));
}

}  // namespace
}  // namespace engine::testing

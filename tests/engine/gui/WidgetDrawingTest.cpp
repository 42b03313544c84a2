// The UI widgets on screen: where the layout puts them, and pointer clicks on their buttons.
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

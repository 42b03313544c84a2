// The test button list: the buttons it makes from captions, their presses, and how they show.
#include "GuiTestSupport.h"
#include "devtools/ScroolTest.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"

namespace {

using engine::Object;

// Builds the scene a button list needs, lets the list fill it from captions, and checks the
// copies, what their presses report and how they look on screen. InitScrollview sizes and places
// the view, sets the cell size of the content's grid, then copies the template once per caption. A
// press on a copy goes through the list's ButtonBeClickEvent with the index and caption that copy
// was made with. BuildScene can leave out the content or the label, so that a call can be stopped
// at a chosen step.
class ScroolTestTest : public engine::testing::GuiTest {
 protected:
  // The bridge test scene's part the list works on: the scroll view "List" with its "Content"
  // grid, and an inactive holder of the template button, whose first child "Text" carries the
  // caption over a blue face a little smaller than a cell.
  void BuildScene(bool withContent = true, bool withLabel = true) {
    view = Object::Create("List");
    view->AddComponent<engine::LayoutRect>();
    auto* scroll = view->AddComponent<engine::ScrollView>();
    if (withContent) {
      content = Object::Create("Content");
      content->GetTransform().SetParent(&view->GetTransform());
      content->AddComponent<engine::GridLayout>();
      scroll->SetContent(content);
    }
    auto* holder = Object::Create("Templates");
    // The holder is inactive, so the template below it is not shown. Its copies go under the
    // content and are not affected.
    holder->SetActive(false);
    button = Object::Create("Button");
    button->GetTransform().SetParent(&holder->GetTransform());
    button->AddComponent<engine::LayoutRect>();
    button->AddComponent<engine::Button>();
    auto* text = Object::Create("Text");
    text->GetTransform().SetParent(&button->GetTransform());
    text->AddComponent<engine::LayoutRect>()->SetSize({335, 90});
    auto* face = text->AddComponent<engine::Image>();
    face->SetSprite(engine::testing::WhiteSprite());
    face->SetColor({0, 0, 1, 1});
    if (withLabel) text->AddComponent<engine::TextLabel>();

    list = Object::Create("ScroolTest")->AddComponent<ScroolTest>();
    list->btnObj = button;
    // Without a content object the view stands in as parent, so the call fails on the missing
    // "Content" and not on an unset parent.
    list->parentTrans = content ? content : view;
    list->scrollViewObj = view;
  }

  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    // Follows the layout of the template: the caption sits on the first child of each copy. It
    // needs a content object and a label on each copy.
    for (auto* child : content->GetTransform().Children())
      out.push_back(child->Child(0)->GetObject().GetComponent<engine::TextLabel>()->Text());
    return out;
  }
  // The position among the content's children, which is the order of creation. It can differ from
  // the index a button reports: after two calls, the first button of the second call again reports
  // 0.
  engine::Button& ButtonAt(std::size_t i) const {
    return *content->GetTransform().Child(i)->GetObject().GetComponent<engine::Button>();
  }

  Object* view = nullptr;
  Object* content = nullptr;
  Object* button = nullptr;
  ScroolTest* list = nullptr;
};

TEST_F(ScroolTestTest, TheFirstLiveListIsTheInstanceUntilItIsGone) {
  auto* first = Object::Create("a")->AddComponent<ScroolTest>();
  auto* second = Object::Create("b")->AddComponent<ScroolTest>();
  EXPECT_EQ(ScroolTest::Instance(), first);
  engine::DestroyImmediate(first);
  EXPECT_EQ(ScroolTest::Instance(), nullptr);  // the second is not promoted
  (void)second;
  // A new list takes the free place although the second one is still alive: the instance is
  // settled when a list is added, not by looking for living ones.
  auto* third = Object::Create("c")->AddComponent<ScroolTest>();
  EXPECT_EQ(ScroolTest::Instance(), third);
}

TEST_F(ScroolTestTest, AnEmptyListOnlySizesPlacesAndSetsTheCellSize) {
  BuildScene();
  // After the captions come the position, the size of the view and the size of a cell. They are
  // applied even though there is no caption to make a button from.
  list->InitScrollview({}, {540, 640, 0}, {1060, 960}, {525, 100});
  auto* rect = view->GetComponent<engine::LayoutRect>();
  EXPECT_EQ(rect->Size(), (engine::Vector2{1060, 960}));
  EXPECT_EQ(rect->Position().x, 540);
  EXPECT_EQ(rect->Position().y, 640);
  EXPECT_EQ(content->GetComponent<engine::GridLayout>()->CellSize(), (engine::Vector2{525, 100}));
  EXPECT_EQ(content->GetTransform().ChildCount(), 0u);
}

TEST_F(ScroolTestTest, EachButtonReportsItsOwnIndexAndCaptionAndCallsAccumulate) {
  BuildScene();
  std::vector<std::pair<int, std::string>> pressed;
  list->ButtonBeClickEvent +=
      [&](int index, const std::string& caption) { pressed.emplace_back(index, caption); };
  list->InitScrollview({"same", "same", "load\nbanner"}, {}, {100, 100}, {50, 50});
  // A second call adds to the buttons already there, and its indices start from 0 again.
  list->InitScrollview({"again"}, {}, {100, 100}, {50, 50});
  // The index is passed through as given: this is the fifth button, yet it reports 7.
  list->CreatItem(7, "extra");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"same", "same", "load\nbanner", "again", "extra"}));
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(ButtonAt(i).Press());
  // The two "same" buttons differ only by index, which shows that each listener holds its own
  // values.
  EXPECT_EQ(pressed, (std::vector<std::pair<int, std::string>>{
                         {0, "same"}, {1, "same"}, {2, "load\nbanner"}, {0, "again"}, {7, "extra"}}));
  // The template itself got no listener.
  EXPECT_EQ(button->GetComponent<engine::Button>()->ListenerCount(), 0u);
}

TEST_F(ScroolTestTest, APressWithoutSubscribersOrAfterTheListIsGoneDoesNothing) {
  BuildScene();
  list->InitScrollview({"x"}, {}, {100, 100}, {50, 50});
  EXPECT_NO_THROW(ButtonAt(0).Press());
  int calls = 0;
  int id = list->ButtonBeClickEvent.Add([&](int, const std::string&) { ++calls; });
  list->ButtonBeClickEvent.Remove(id);
  ButtonAt(0).Press();
  // The copies belong to the content and outlive the list, so their listeners have to cope with a
  // list that is gone.
  engine::DestroyImmediate(list);
  EXPECT_NO_THROW(ButtonAt(0).Press());
  EXPECT_EQ(calls, 0);
}

TEST_F(ScroolTestTest, AFaultOfTheSceneStopsTheCallAtThatStep) {
  {
    SCOPED_TRACE("no object named Content: sized and placed, nothing made");
    BuildScene(false);
    EXPECT_THROW(list->InitScrollview({"a"}, {1, 2, 0}, {30, 40}, {50, 50}), std::runtime_error);
    // The view was sized before the search for the content failed, and that change is not undone.
    EXPECT_EQ(view->GetComponent<engine::LayoutRect>()->Size(), (engine::Vector2{30, 40}));
    EXPECT_EQ(view->GetTransform().ChildCount(), 0u);
  }
  // Removes the scene just used, so the next one does not meet a second "List" or template.
  engine::testing::ResetEngine();
  {
    SCOPED_TRACE("no label on the first child: the copy stays, without caption or listener");
    BuildScene(true, false);
    EXPECT_THROW(list->InitScrollview({"a", "b"}, {}, {30, 40}, {50, 50}), std::runtime_error);
    // Two captions but one child: the error on the first copy ends the call before the second is
    // made.
    ASSERT_EQ(content->GetTransform().ChildCount(), 1u);
    EXPECT_EQ(ButtonAt(0).ListenerCount(), 0u);
  }
  engine::testing::ResetEngine();
  {
    SCOPED_TRACE("no scroll view set");
    BuildScene();
    list->scrollViewObj = nullptr;
    EXPECT_THROW(list->InitScrollview({"a"}, {}, {30, 40}, {50, 50}), std::runtime_error);
    // The view is needed first, so the grid still has its default cell size of 100 x 100.
    EXPECT_EQ(content->GetComponent<engine::GridLayout>()->CellSize(), (engine::Vector2{100, 100}));
    EXPECT_EQ(content->GetTransform().ChildCount(), 0u);
  }
}

// Regions of 4-connected pixels that match, at least minSize pixels large.
int CountRegions(const engine::RgbImage& image, bool (*match)(engine::RgbImage::Rgb), int minSize) {
  int w = image.Width(), h = image.Height(), regions = 0;
  // One flag per pixel, stored row by row. The cast comes first so that the product is computed in
  // size_t and not in int.
  std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (seen[y * w + x] || !match(image.At(x, y))) continue;
      int size = 0;
      stack.assign(1, {x, y});
      // A pixel is marked when it is pushed, not when it is popped. Otherwise two neighbours could
      // push the same one and it would count twice in the size.
      seen[y * w + x] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        ++size;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          int nx = px + dx, ny = py + dy;
          // The bounds are tested before the flag and the pixel are read, so the edges of the
          // image need no special case.
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[ny * w + nx] || !match(image.At(nx, ny)))
            continue;
          seen[ny * w + nx] = 1;
          stack.emplace_back(nx, ny);
        }
      }
      // Adds 1 or 0. A smaller region, such as a piece cut off by the strokes of a caption, is
      // still marked as seen but not counted.
      regions += size >= minSize;
    }
  return regions;
}

// The bounds leave some room around the pure blue of the faces, while white, with its high red and
// green, fails.
bool IsBlue(engine::RgbImage::Rgb p) { return p.b > 200 && p.r < 60 && p.g < 60; }

TEST_F(ScroolTestTest, TwentySixCaptionsShowAsTwentySixCellsAndAClickReportsItsCell) {
  OpenHeadless(720, 1600);
  BuildScene();
  std::vector<std::string> captions;
  for (int i = 0; i < 26; ++i)
    captions.push_back(i % 2 ? "load\nApp Open " + std::to_string(i) : "登录 " + std::to_string(i));
  // Two cells of 345 fit into the width of 700, so 26 captions make 13 rows of 100. That is 1300
  // of the 1400 pixels of height, and the whole list shows without scrolling.
  list->InitScrollview(captions, {360, 800, 0}, {700, 1400}, {345, 100});
  int pressedIndex = -1;
  // Subscribed after the buttons were made, which works because a press goes to the event as it
  // stands at that moment.
  list->ButtonBeClickEvent += [&](int index, const std::string&) { pressedIndex = index; };
  engine::Engine::Step();

  engine::RgbImage shot = engine::Display::Capture({0, 0, 720, 1600});
  // A face has 335 x 90 pixels, and asking for 335 x 60 leaves room for those its caption covers.
  // Cells are 10 pixels larger than faces each way, so neighbouring faces do not join into one
  // region.
  EXPECT_EQ(CountRegions(shot, IsBlue, 335 * 60), 26);
  // The list starts 100 pixels down (1600 - 800 - 700) and 10 across; cell 5 is row 2, column 1.
  EXPECT_TRUE(IsBlue(shot.At(10 + 345 + 20, 100 + 200 + 10)));
  engine::testing::ClickAndStep({10 + 345, 100 + 200, 345, 100});
  // Cells fill row by row with two to a row, so row 2, column 1 is 2 * 2 + 1 = 5.
  EXPECT_EQ(pressedIndex, 5);
}

}  // namespace

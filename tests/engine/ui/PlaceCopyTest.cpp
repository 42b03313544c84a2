// Copies of template objects under a parent, and widgets built from object templates.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/catalog/Assets.h"
#include "engine/core/Resources.h"
#include "engine/core/TestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/Widgets.h"

namespace {

// Adds nothing to the engine fixture. The name groups the tests, and each one builds its own
// objects.
class PlaceCopyTest : public engine::testing::EngineTest {};

TEST_F(PlaceCopyTest, CopiesGoUnderTheParentInOrderWithTheirWidgetsButNoListeners) {
  // A template button: image and button on the object, its caption on the first child.
  auto* templ = engine::Object::Create("Item");
  auto sprite = std::make_shared<const engine::Sprite>(engine::Sprite{"frame", {}, nullptr});
  auto* image = templ->AddComponent<engine::Image>();
  image->SetSprite(sprite);
  image->SetColor({0.5f, 0.5f, 0.5f, 1});
  int templatePresses = 0;
  // Counts presses that reach the template's listener. The count must still be 0 at the end, after
  // a copy has been pressed.
  templ->AddComponent<engine::Button>()->AddListener([&] { ++templatePresses; });
  auto* caption = engine::Object::Create("Caption");
  caption->GetTransform().SetParent(&templ->GetTransform());
  caption->AddComponent<engine::TextLabel>()->SetText("template");

  auto* content = engine::Object::Create("Content");
  // Takes child index 0, so the copies have to be appended at 1 and 2 and must not replace or
  // precede what is there.
  engine::Object::Create("Existing")->GetTransform().SetParent(&content->GetTransform());

  auto* first = engine::PlaceCopy(*templ, content->GetTransform());
  auto* second = engine::PlaceCopy(*templ, content->GetTransform());
  ASSERT_EQ(content->GetTransform().ChildCount(), 3u);
  // The returned pointer is the copy itself, already in place under the parent.
  EXPECT_EQ(&content->GetTransform().Child(1)->GetObject(), first);
  EXPECT_EQ(&content->GetTransform().Child(2)->GetObject(), second);

  // Compares shared pointers, so the copy must use the very same sprite and not a duplicate of it.
  EXPECT_EQ(first->GetComponent<engine::Image>()->GetSprite(), sprite);
  EXPECT_EQ(first->GetComponent<engine::Image>()->GetColor(), (engine::Color{0.5f, 0.5f, 0.5f, 1}));
  // The caption is reached through the copy's own first child, which shows that children are
  // copied along with the object.
  auto* copiedLabel = first->GetTransform().Child(0)->GetObject().GetComponent<engine::TextLabel>();
  ASSERT_NE(copiedLabel, nullptr);
  EXPECT_EQ(copiedLabel->Text(), "template");
  // Changing the copy and then reading the template shows that the two labels hold separate text.
  copiedLabel->SetText("copy");
  EXPECT_EQ(caption->GetComponent<engine::TextLabel>()->Text(), "template");

  auto* copiedButton = first->GetComponent<engine::Button>();
  ASSERT_NE(copiedButton, nullptr);
  EXPECT_EQ(copiedButton->ListenerCount(), 0u);
  // Pressing the copy proves more than the listener count: nothing leads back to the template's
  // listener.
  copiedButton->Press();
  EXPECT_EQ(templatePresses, 0);
}

TEST_F(PlaceCopyTest, ADestroyedParentIsRefused) {
  auto* templ = engine::Object::Create("Item");
  auto* parent = engine::Object::Create("Content");
  engine::DestroyImmediate(parent);
  // The whole expression is under the check, so it does not matter whether GetTransform on the
  // destroyed parent or PlaceCopy throws.
  EXPECT_THROW(engine::PlaceCopy(*templ, parent->GetTransform()), engine::DestroyedError);
}

TEST_F(PlaceCopyTest, TemplatesConfigureWidgetsByName) {
  // The template names its components by strings such as "engine.Image", so the types have to be
  // registered before it is loaded.
  engine::RegisterUiTypes();
  std::ofstream(ResourcesFolder() / "Panel.json") << R"({
    "name": "Panel",
    "components": [
      { "type": "engine.LayoutRect", "fields": { "size": [300, 120], "position": [1, 2, 3] } },
      { "type": "engine.Image", "fields": { "color": [0.07, 0.07, 0.07] } },
      { "type": "engine.GridLayout", "fields": { "cellSize": [50, 100] } },
      { "type": "engine.Slider", "fields": { "value": 0.5 } },
      { "type": "engine.RichTextLabel", "fields": { "text": "<b>hi</b>" } },
      { "type": "engine.TextLabel", "fields": { "text": 7 } }
    ]
  })";
  // Starts before the load, so an error is counted whether it is reported while loading or while
  // instantiating.
  engine::testing::ConsoleCapture console;
  auto templ = engine::Resources::LoadTemplate("Panel");
  ASSERT_NE(templ, nullptr);
  auto* panel = engine::Instantiate(*templ);

  auto* rect = panel->GetComponent<engine::LayoutRect>();
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->Size(), (engine::Vector2{300, 120}));
  EXPECT_EQ(rect->Position().x, 1);
  EXPECT_EQ(rect->Position().y, 2);
  EXPECT_EQ(rect->Position().z, 3);
  // The template gives three colour numbers; the missing alpha becomes 1.
  EXPECT_EQ(panel->GetComponent<engine::Image>()->GetColor(), (engine::Color{0.07f, 0.07f, 0.07f, 1}));
  EXPECT_EQ(panel->GetComponent<engine::GridLayout>()->CellSize(), (engine::Vector2{50, 100}));
  EXPECT_EQ(panel->GetComponent<engine::Slider>()->Value(), 0.5f);
  EXPECT_EQ(panel->GetComponent<engine::RichTextLabel>()->Text(), "<b>hi</b>");
  // A field of the wrong shape is reported and leaves the widget as it was.
  ASSERT_NE(panel->GetComponent<engine::TextLabel>(), nullptr);
  // The template gives the number 7 where a string is needed. The label is still attached, its
  // text stays empty and the other components are unaffected.
  EXPECT_EQ(panel->GetComponent<engine::TextLabel>()->Text(), "");
  EXPECT_EQ(console.Count(engine::LogType::Error, "\"text\" must be a string"), 1u);
}

}  // namespace

// The state widgets hold: slider range, scroll position, image and label values.
#include <gtest/gtest.h>

#include <memory>

#include "engine/catalog/Assets.h"
#include "engine/core/TestSupport.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"

namespace {

// Plain engine fixture; each test makes the widget it looks at.
class WidgetStateTest : public engine::testing::EngineTest {};

TEST_F(WidgetStateTest, SliderHoldsItsValueBetweenItsEnds) {
  auto* slider = engine::Object::Create("Progress")->AddComponent<engine::Slider>();
  struct Case {
    // Inside the default range of 0 to 1 a value is kept; outside it the nearer end is taken, so
    // -1 gives 0 and 1.5 gives 1.
    float set, expected;
  } cases[] = {{0.25f, 0.25f}, {-1.f, 0.f}, {1.5f, 1.f}, {1.f, 1.f}};
  for (const auto& c : cases) {
    slider->SetValue(c.set);
    EXPECT_EQ(slider->Value(), c.expected) << "set " << c.set;
  }

  slider->SetRange(10, 2);  // given the wrong way round
  // The ends are put in order, so 10 and 2 become the range 2 to 10. The value left by the last
  // case was 1, which is below 2 and moves up to it.
  EXPECT_EQ(slider->MinValue(), 2);
  EXPECT_EQ(slider->MaxValue(), 10);
  EXPECT_EQ(slider->Value(), 2);  // the value moved inside the new range
  slider->SetValue(4);
  // (4 - 2) / (10 - 2) = 0.25.
  EXPECT_FLOAT_EQ(slider->NormalizedValue(), 0.25f);
  slider->SetRange(3, 3);
  // A range without width has no fraction to compute, so the result is 0 and not a division by
  // zero.
  EXPECT_EQ(slider->NormalizedValue(), 0.f);
}

TEST_F(WidgetStateTest, ScrollPositionStaysInsideTheContent) {
  auto* view = engine::Object::Create("List")->AddComponent<engine::ScrollView>();
  auto* content = engine::Object::Create("Content");
  view->SetContent(content);
  view->SetScrollPosition({-0.5f, 2.f});
  // Each axis is limited to 0 to 1 separately: -0.5 becomes 0 and 2 becomes 1.
  EXPECT_EQ(view->ScrollPosition(), (engine::Vector2{0, 1}));
  EXPECT_EQ(view->Content(), content);

  engine::DestroyImmediate(content);
  // The view does not keep a dangling pointer; destroyed content reads as null.
  EXPECT_EQ(view->Content(), nullptr);
}

TEST_F(WidgetStateTest, AnImageIsShownWhenEnabledActiveAndGivenASprite) {
  auto* image = engine::Object::Create("Icon")->AddComponent<engine::Image>();
  // The image is enabled and its object active, so only the missing sprite hides it.
  EXPECT_FALSE(image->IsShown());
  auto sprite = std::make_shared<const engine::Sprite>(engine::Sprite{"star", {0, 0, 8, 8}, nullptr});
  image->SetSprite(sprite);
  EXPECT_TRUE(image->IsShown());
  image->SetEnabled(false);
  EXPECT_FALSE(image->IsShown());
  // Disabling hides the image but does not drop its sprite.
  EXPECT_EQ(image->GetSprite(), sprite);
  EXPECT_EQ(image->GetColor(), engine::Color::White());
}

}  // namespace

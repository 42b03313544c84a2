// Attach rules: required components first, one per object, and the edit-mode mark.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/core/TestSupport.h"
#include "engine/ui/ComponentRules.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"

namespace {

// Order in which the components below were created. It is global because OnCreated has no access
// to the fixture, so SetUp has to clear it or one test would see the entries of another.
std::vector<std::string> created;

struct Frame : engine::Component {
  void OnCreated() override { created.push_back("Frame"); }
};

// Requires two components, one of which has a requirement of its own.
struct Picture : engine::Component {
  using RequiredComponents = std::tuple<engine::Image, Frame>;
  static constexpr bool kOnePerObject = true;
  static constexpr bool kRunsInEditMode = true;
  void OnCreated() override {
    created.push_back("Picture");
    // Looked up during creation and stored, so a test can tell that the Image was already attached
    // at that moment and not added afterwards.
    sawImage = GetComponent<engine::Image>() != nullptr;
  }
  bool sawImage = false;
};

// Declares no rules of its own, so whatever applies to it comes from Picture.
struct FancyPicture : Picture {};

// Requires Picture, which has requirements itself, so attaching this one has to resolve two
// levels.
struct Framed : engine::Component {
  using RequiredComponents = std::tuple<Picture>;
};

class ComponentRulesTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    created.clear();
  }
};

TEST_F(ComponentRulesTest, RequiredComponentsAreAttachedFirstAndOnlyWhenMissing) {
  auto* object = engine::Object::Create("Icon");
  // Attached by hand beforehand, so the rules must find this Image and not add a second one.
  auto* image = object->AddComponent<engine::Image>();

  auto* framed = engine::AddComponentByRules<Framed>(*object);
  ASSERT_NE(framed, nullptr);
  // Framed needs Picture, and Picture needs Image and Frame. Image is there already, so Frame is
  // created first and then Picture. Image and Framed do not write to the log.
  EXPECT_EQ(created, (std::vector<std::string>{"Frame", "Picture"}));
  EXPECT_TRUE(object->GetComponent<Picture>()->sawImage);
  // Compares pointers: the one Image on the object is still the one added by hand.
  EXPECT_EQ(object->GetComponents<engine::Image>(), std::vector<engine::Image*>{image});
  EXPECT_EQ(object->GetComponents<Frame>().size(), 1u);
}

TEST_F(ComponentRulesTest, ASecondInstanceIsRefusedWhereOnePerObjectIsAllowed) {
  engine::testing::ConsoleCapture console;
  auto* object = engine::Object::Create("Icon");
  ASSERT_NE(engine::AddComponentByRules<Picture>(*object), nullptr);
  // A refusal returns null and leaves the first instance in place.
  EXPECT_EQ(engine::AddComponentByRules<Picture>(*object), nullptr);
  EXPECT_EQ(object->GetComponents<Picture>().size(), 1u);

  // The rule is inherited; a derived component counts as one of its base.
  auto* other = engine::Object::Create("Other");
  ASSERT_NE(engine::AddComponentByRules<FancyPicture>(*other), nullptr);
  EXPECT_EQ(engine::AddComponentByRules<FancyPicture>(*other), nullptr);
  EXPECT_EQ(engine::AddComponentByRules<Picture>(*other), nullptr);
  EXPECT_EQ(other->GetComponents<Picture>().size(), 1u);
  // One refusal on the first object and two on the other make three errors.
  EXPECT_EQ(console.Count(engine::LogType::Error, "allows one per object"), 3u);

  // Types without the rule may be attached any number of times.
  EXPECT_NE(engine::AddComponentByRules<engine::LayoutRect>(*object), nullptr);
  // The object already carries a Picture; its limit does not spread to other component types.
  EXPECT_NE(engine::AddComponentByRules<engine::LayoutRect>(*object), nullptr);
}

// The checks run at compile time, so a broken rule stops the build instead of failing the test
// when it runs.
TEST_F(ComponentRulesTest, RulesAreReadFromTheTypeAndItsBases) {
  static_assert(engine::RunsInEditMode<Picture> && engine::RunsInEditMode<FancyPicture>);
  static_assert(!engine::RunsInEditMode<Frame> && !engine::OnePerObject<Frame>);
  static_assert(engine::OnePerObject<FancyPicture>);
  // A type that names no requirements yields an empty tuple, so code that walks the requirements
  // needs no special case.
  static_assert(std::is_same_v<engine::RequiredComponentsOf<Frame>, std::tuple<>>);
  SUCCEED();
}

}  // namespace

/*
 * Checks helpers for engine objects: the path of a node, the null test that also covers destroyed
 * objects, and the lookup of a component that adds it when absent. The tests build small object
 * trees in a fresh engine fixture and compare pointers and component counts, since a lookup that
 * added a second component could still return one of the right type. Bad input is told apart by
 * exception: invalid_argument for null or an unknown type name, DestroyedError for a destroyed
 * object.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Utility/Extension.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"

namespace extension_test {

using Wrenfel::Extension;

struct Label : engine::Component {};
// Derived from Label, to show that a lookup for the base type accepts it.
struct RichLabel : Label {};

class ExtensionTest : public engine::testing::EngineTest {};

// The names are joined with a slash, root first, and an empty name keeps its place. An unnamed
// root therefore gives "" + "/" + "Child", and an unnamed leaf leaves the slash at the end. A null
// node has no path and throws.
TEST_F(ExtensionTest, GetFullPathNamesTheNodeAndItsAncestorsFromTheRoot) {
  auto* canvas = engine::Object::Create("Canvas");
  auto* panel = engine::Object::Create("Panel");
  auto* label = engine::Object::Create("Label");
  panel->GetTransform().SetParent(&canvas->GetTransform());
  label->GetTransform().SetParent(&panel->GetTransform());
  EXPECT_EQ(Extension::GetFullPath(&label->GetTransform()), "Canvas/Panel/Label");
  EXPECT_EQ(Extension::GetFullPath(&canvas->GetTransform()), "Canvas");
  EXPECT_THROW(Extension::GetFullPath(nullptr), std::invalid_argument);

  // An unnamed object is still a step of the path.
  auto* unnamed = engine::Object::Create("");
  auto* child = engine::Object::Create("Child");
  child->GetTransform().SetParent(&unnamed->GetTransform());
  EXPECT_EQ(Extension::GetFullPath(&child->GetTransform()), "/Child");
  panel->SetName("");
  EXPECT_EQ(Extension::GetFullPath(&panel->GetTransform()), "Canvas/");
}

TEST_F(ExtensionTest, IsNullIsTrueForNullAndForDestroyedObjects) {
  auto* object = engine::Object::Create("Gone");
  auto* label = object->AddComponent<Label>();
  // The handle is taken while the label is alive. Once the step after Destroy has run, it is the
  // means to ask about the object.
  engine::Ref<Label> ref(label);
  EXPECT_FALSE(Extension::IsNull(object));
  EXPECT_FALSE(Extension::IsNull(ref));
  EXPECT_TRUE(Extension::IsNull(static_cast<engine::Object*>(nullptr)));
  engine::Destroy(object);
  engine::Engine::Step();
  EXPECT_TRUE(Extension::IsNull(ref));  // the handle is set, its object is gone
  EXPECT_TRUE(Extension::IsNull(engine::Ref<Label>()));
}

TEST_F(ExtensionTest, RequireComponentReturnsTheOneThereOrAddsExactlyOne) {
  auto* holder = engine::Object::Create("Holder");
  auto* existing = holder->AddComponent<Label>();
  EXPECT_EQ(Extension::RequireComponent<Label>(holder), existing);
  // The count shows that the existing component was returned without adding another.
  EXPECT_EQ(holder->Components().size(), 1u);

  auto* bare = engine::Object::Create("Bare");
  auto* added = Extension::RequireComponent<Label>(bare);
  ASSERT_NE(added, nullptr);
  // Given a component, the helper searches the object that holds it, so asking a Label for a Label
  // returns that same one.
  EXPECT_EQ(Extension::RequireComponent<Label>(added), added);  // the component form
  EXPECT_EQ(bare->Components().size(), 1u);

  // The forms that take the type as a value, by its engine name.
  engine::ComponentTypes::Register<Label>();
  auto* third = engine::Object::Create("Third");
  engine::Component* byName = Extension::RequireComponent(third, "extension_test.Label");
  // The form by name returns a plain Component pointer, so the cast checks that the right type was
  // created.
  EXPECT_NE(dynamic_cast<Label*>(byName), nullptr);
  EXPECT_EQ(Extension::RequireComponent(byName, "extension_test.Label"), byName);
  EXPECT_EQ(third->Components().size(), 1u);
  EXPECT_THROW(Extension::RequireComponent(third, "No.Such"), std::invalid_argument);

  // A component of a derived type is a component of the named type, by name as by type.
  engine::ComponentTypes::Register<RichLabel>();
  auto* rich = engine::Object::Create("Rich");
  auto* derived = rich->AddComponent<RichLabel>();
  // Both forms must return the RichLabel. A comparison of exact types would miss it and add a
  // plain Label, making the count 2.
  EXPECT_EQ(Extension::RequireComponent<Label>(rich), derived);
  EXPECT_EQ(Extension::RequireComponent(rich, "extension_test.Label"), derived);
  EXPECT_EQ(rich->Components().size(), 1u);

  // The casts choose between the object and the component form; a bare nullptr would fit both.
  EXPECT_THROW(Extension::RequireComponent<Label>(static_cast<engine::Object*>(nullptr)),
               std::invalid_argument);
  EXPECT_THROW(Extension::RequireComponent<Label>(static_cast<engine::Component*>(nullptr)),
               std::invalid_argument);
  engine::DestroyImmediate(bare);
  EXPECT_THROW(Extension::RequireComponent<Label>(bare), engine::DestroyedError);
}

}  // namespace extension_test

// Engine objects and components: hierarchy, activation, creation calls, destruction and handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Scenes.h"
#include "engine/core/TestSupport.h"

namespace {

// Shared by the components of this file; it outlives each test, so SetUp clears it.
std::vector<std::string> calls;

// Records each lifecycle call under its tag. The tag is read at the time of the call, so one set
// after AddComponent does not appear in the creation entry.
struct Probe : engine::Component {
  std::string tag = "probe";
  void OnCreated() override { calls.push_back(tag + " created"); }
  void OnEnabled() override { calls.push_back(tag + " enabled"); }
  void OnDisabled() override { calls.push_back(tag + " disabled"); }
  void OnStarted() override { calls.push_back(tag + " start"); }
  void OnDestroying() override { calls.push_back(tag + " destroyed"); }
};

// Has no calls of its own, so it takes part in lookups without adding entries to calls.
struct Other : engine::Component {};

class ObjectTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    calls.clear();
  }
};

TEST_F(ObjectTest, HierarchyPathsAndLookups) {
  auto* canvas = engine::Object::Create("Canvas");
  auto* panel = engine::Object::Create("Panel");
  auto* label = engine::Object::Create("Label");
  panel->GetTransform().SetParent(&canvas->GetTransform());
  label->GetTransform().SetParent(&panel->GetTransform());

  EXPECT_EQ(label->GetTransform().Path(), "Canvas/Panel/Label");
  EXPECT_EQ(&label->GetTransform().Root(), &canvas->GetTransform());
  EXPECT_EQ(canvas->GetTransform().Find("Panel"), &panel->GetTransform());
  EXPECT_EQ(canvas->GetTransform().Find("Label"), nullptr);  // direct children only
  EXPECT_EQ(engine::FindObject("Label"), label);

  // A cycle is refused and changes nothing.
  engine::testing::ConsoleCapture console;
  // Canvas is the root above Label, so this would close a loop and Path or Root would never reach
  // an end.
  canvas->GetTransform().SetParent(&label->GetTransform());
  EXPECT_EQ(canvas->GetTransform().Parent(), nullptr);
  EXPECT_EQ(console.Count(engine::LogType::Error, "below itself"), 1u);

  // Only Panel is switched off. Label keeps its own flag but counts as inactive through its
  // parent, and FindObject goes by the state in the hierarchy.
  panel->SetActive(false);
  EXPECT_EQ(engine::FindObject("Label"), nullptr);  // inactive in the hierarchy
  EXPECT_FALSE(label->ActiveInHierarchy());
  EXPECT_TRUE(label->ActiveSelf());
}

TEST_F(ObjectTest, AddingAComponentRunsItsCreationCallAtOnce) {
  auto* object = engine::Object::Create("A");
  auto* probe = object->AddComponent<Probe>();
  EXPECT_EQ(calls, (std::vector<std::string>{"probe created", "probe enabled"}));
  EXPECT_EQ(object->GetComponent<Probe>(), probe);
  EXPECT_EQ(object->GetComponent<Other>(), nullptr);
  engine::Component* asBase = nullptr;
  // The lookup accepts a base type: a Probe is also a Component, so it is found through a pointer
  // to the base.
  EXPECT_TRUE(object->TryGetComponent(asBase));
  EXPECT_EQ(asBase, probe);
}

// Follows one component through activity changes made on its parent. The creation call is put off
// until the first activation and then happens only once.
TEST_F(ObjectTest, OnAnInactiveObjectCreationWaitsForActivationAndTasksStopOnDeactivation) {
  auto* parent = engine::Object::Create("Parent");
  auto* child = engine::Object::Create("Child");
  child->GetTransform().SetParent(&parent->GetTransform());
  parent->SetActive(false);
  // The child's own flag is on, but its parent is inactive, so no call may run yet.
  auto* probe = child->AddComponent<Probe>();
  EXPECT_TRUE(calls.empty());

  parent->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"probe created", "probe enabled"}));
  calls.clear();

  probe->SetEnabled(false);
  probe->SetEnabled(true);
  parent->SetActive(false);
  // The first two entries come from SetEnabled, the last from switching off the parent. Both
  // routes lead to the same calls, and creation is not repeated.
  EXPECT_EQ(calls, (std::vector<std::string>{"probe disabled", "probe enabled", "probe disabled"}));

  // Reparenting under an active object activates it again.
  calls.clear();
  // The old parent is still inactive. As a root object the child depends only on its own flag,
  // which is on, so it becomes active again.
  child->GetTransform().SetParent(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"probe enabled"}));
}

// Destroy is a request that the next Step carries out. Until then references still work;
// afterwards they report null for the parent and for what stood below it.
TEST_F(ObjectTest, DestroyWaitsForTheEndOfTheFrameAndTakesTheChildren) {
  auto* parent = engine::Object::Create("Parent");
  auto* child = engine::Object::Create("Child");
  child->GetTransform().SetParent(&parent->GetTransform());
  parent->AddComponent<Probe>()->tag = "parent";
  auto* childProbe = child->AddComponent<Probe>();
  childProbe->tag = "child";
  engine::Ref<engine::Object> parentRef(parent);
  engine::Ref<Probe> childRef(childProbe);
  // Lets the start calls run now, so that after the clear only the destruction is recorded.
  engine::Engine::Step();
  calls.clear();

  engine::Destroy(parent);
  EXPECT_FALSE(parentRef.IsNull());  // still there until the frame ends
  engine::Engine::Step();
  // The parent is finished before its child, and each component is disabled before it is
  // destroyed.
  EXPECT_EQ(calls, (std::vector<std::string>{"parent disabled", "parent destroyed", "child disabled",
                                             "child destroyed"}));
  EXPECT_TRUE(parentRef.IsNull());
  EXPECT_TRUE(childRef.IsNull());
  EXPECT_EQ(childRef.Get(), nullptr);
  // Get gives a null pointer for a destroyed target, while the arrow throws, so a forgotten check
  // cannot read freed memory.
  EXPECT_THROW(childRef->tag, engine::DestroyedError);
  EXPECT_TRUE(engine::AllObjects().empty());
}

TEST_F(ObjectTest, DestroyImmediateAndDestroyingOneComponent) {
  auto* object = engine::Object::Create("A");
  auto* probe = object->AddComponent<Probe>();
  auto* other = object->AddComponent<Other>();
  // Unlike Destroy, this takes the component off its object before the call returns.
  engine::DestroyImmediate(probe);
  EXPECT_TRUE(probe->IsDestroyed());  // the memory lives to the end of the frame
  EXPECT_EQ(object->GetComponent<Probe>(), nullptr);
  EXPECT_EQ(object->Components(), (std::vector<engine::Component*>{other}));

  engine::Ref<engine::Object> ref(object);
  engine::DestroyImmediate(object);
  EXPECT_TRUE(ref.IsNull());
  EXPECT_EQ(engine::FindObject("A"), nullptr);
  // The raw pointer may still be used here only because the memory is kept until the frame ends.
  // The Step below ends that, and neither object nor probe may be touched after it.
  EXPECT_EQ(object->AddComponent<Other>(), nullptr);  // a destroyed object takes nothing
  engine::Engine::Step();
}

// b is queued while a is being destroyed. The phase has to pick up such additions, since there is
// only one Step and both must be gone after it.
TEST_F(ObjectTest, ADestructionCallCanDestroyMoreInTheSamePhase) {
  struct Chain : engine::Component {
    engine::Object* next = nullptr;
    void OnDestroying() override {
      calls.push_back(Name() + " destroyed");
      if (next) engine::Destroy(next);
    }
  };
  auto* a = engine::Object::Create("a");
  auto* b = engine::Object::Create("b");
  a->AddComponent<Chain>()->next = b;
  b->AddComponent<Chain>();
  engine::Destroy(a);
  engine::Engine::Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"a destroyed", "b destroyed"}));
  EXPECT_TRUE(engine::AllObjects().empty());
}

TEST_F(ObjectTest, InASceneBuildCreationCallsWaitUntilEveryObjectExists) {
  // A creation call can find a component of the same scene before that one's own creation call.
  struct Finder : engine::Component {
    // The flag starts as true and only OnCreated can make it false, so the check below also fails
    // if that call never runs.
    Probe* found = nullptr;
    bool foundWasCreated = true;
    void OnCreated() override {
      found = engine::FindFirst<Probe>();
      // Only Probe writes to calls, so an empty list means the Probe was found before its own
      // creation call.
      foundWasCreated = !calls.empty();
    }
  };
  // Filled in by the builder, which runs inside Step and not at Load; the ASSERT below guards
  // against a builder that never ran.
  Finder* finder = nullptr;
  engine::Scenes::Register("S", [&] {
    finder = engine::Object::Create("first")->AddComponent<Finder>();
    engine::Object::Create("second")->AddComponent<Probe>();
    // Outside a scene build AddComponent runs the creation call at once, as an earlier test shows;
    // here it must wait until the builder returns.
    EXPECT_TRUE(calls.empty());
  });
  engine::Scenes::Load("S");
  engine::Engine::Step();
  ASSERT_NE(finder, nullptr);
  EXPECT_NE(finder->found, nullptr);
  EXPECT_FALSE(finder->foundWasCreated);
  EXPECT_EQ(calls, (std::vector<std::string>{"probe created", "probe enabled", "probe start"}));
}

// Looks up a component when an inactive object also has one, then checks how an exception from a
// start call is reported.
TEST_F(ObjectTest, FindFirstSkipsInactiveObjectsAndAnErrorInACallIsReported) {
  struct Faulty : engine::Component {
    void OnStarted() override { throw std::runtime_error("start failed"); }
  };
  auto* hidden = engine::Object::Create("hidden");
  hidden->AddComponent<Other>();
  hidden->SetActive(false);
  auto* shown = engine::Object::Create("shown");
  auto* other = shown->AddComponent<Other>();
  // The hidden one was created first, so a search that ignored activity would be expected to
  // return it.
  EXPECT_EQ(engine::FindFirst<Other>(), other);

  engine::testing::ConsoleCapture console;
  shown->AddComponent<Faulty>();
  // The exception must not leave Step; it ends up as one console line.
  engine::Engine::Step();
  auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "start failed");
  EXPECT_EQ(lines[0].type, engine::LogType::Exception);
  // The trace text has to contain the object's name, which tells the reader where the faulty
  // component sits.
  EXPECT_NE(lines[0].stackTrace.find("shown"), std::string::npos);
}

}  // namespace

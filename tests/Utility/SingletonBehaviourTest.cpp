// One-per-type persistent components and their persistent root.
#include <gtest/gtest.h>

#include <string>

#include "Log/Log.h"
#include "Utility/CoroutineRunner.h"
#include "Utility/SingletonBehaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Scenes.h"
#include "engine/core/TestSupport.h"

namespace singleton_test {

using Wrenfel::SingletonBehaviour;

int destructions = 0;  // outlives the components it counts

struct Tracked : SingletonBehaviour<Tracked> {
  int awakes = 0;
  // A rejected duplicate ends with awakes at 0, so this counts only the components that were
  // accepted as a registration of the type.
  void OnAwake() override { ++awakes; }
  // The override replaces the base version, so the base class's own teardown runs only because of
  // the explicit call at the end. Without it the type would not learn that its instance has gone.
  void OnDestroying() override {
    ++destructions;
    SingletonBehaviour<Tracked>::OnDestroying();
  }
};
struct Other : SingletonBehaviour<Other> {};
struct Named : SingletonBehaviour<Named> {
  static constexpr const char* kFullName = "Game.Named";
};

class SingletonBehaviourTest : public engine::testing::EngineTest {
 protected:
  // The counter is shared by all tests in the process, so it goes back to zero here. Otherwise
  // destructions from one test would add to the exact counts the next one expects.
  void SetUp() override {
    EngineTest::SetUp();
    destructions = 0;
  }
  // Lines the console got whose text, after the time stamp, is exactly `text`.
  std::size_t Warnings(const engine::testing::ConsoleCapture& console, const std::string& text) {
    // The match is on the end of the line. The length test comes first because size - text.size()
    // - 1 would wrap round for a line no longer than the text. The space before the match rules
    // out a longer word with the same ending: for "12:00 hello" and "hello" the comparison starts
    // at 6 and the space is at 5.
    std::size_t n = 0;
    for (const auto& line : console.Lines())
      if (line.type == engine::LogType::Warning && line.message.size() > text.size() &&
          line.message.compare(line.message.size() - text.size(), text.size(), text) == 0 &&
          line.message[line.message.size() - text.size() - 1] == ' ')
        ++n;
    return n;
  }
};

TEST_F(SingletonBehaviourTest, TheFirstAccessCreatesTheInstanceUnderANewRootAndLaterOnesReuseIt) {
  auto* runner = Wrenfel::CoroutineRunner::Instance();
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->Name(), "Wrenfel.CoroutineRunner (Singleton)");
  auto* root = runner->GetTransform().Parent();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetObject().Name(), "SingletonBehaviour");
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_TRUE(root->GetObject().KeptAcrossSceneLoads());

  EXPECT_EQ(Wrenfel::CoroutineRunner::Instance(), runner);
  // The two objects are the runner's own and the root, so the second access added none. Named is
  // reached after this count because it adds a third.
  EXPECT_EQ(engine::AllObjects().size(), 2u);
  EXPECT_EQ(Named::Instance()->Name(), "Game.Named (Singleton)");
}

TEST_F(SingletonBehaviourTest, AnInstancePlacedInASceneAndReachedBeforeItsCreationCallStaysTheInstance) {
  struct EarlyCaller : engine::Component {
    Tracked* seen = nullptr;
    // Instance() is reached here while the placed Tracked has not had its own creation call. It
    // has to find that component instead of making another, and awaken it early; the later
    // creation call must then not awaken it again, which the awakes count of 1 proves.
    void OnCreated() override { seen = Tracked::Instance(); }
  };
  EarlyCaller* caller = nullptr;
  engine::Scenes::Register("Boot", [&] {
    caller = engine::Object::Create("Caller")->AddComponent<EarlyCaller>();
    auto* holder = engine::Object::Create("Holder");
    // The holder starts below Canvas so that the move shows: afterwards its path begins at the
    // shared root and Canvas has no children left.
    holder->GetTransform().SetParent(&engine::Object::Create("Canvas")->GetTransform());
    holder->AddComponent<Tracked>();
  });
  engine::Scenes::Load("Boot");
  engine::Engine::Step();

  auto* tracked = Tracked::Instance();
  ASSERT_NE(tracked, nullptr);
  EXPECT_EQ(caller->seen, tracked);
  EXPECT_EQ(tracked->awakes, 1);
  EXPECT_EQ(tracked->Name(), "singleton_test.Tracked (Singleton)");
  EXPECT_EQ(tracked->GetTransform().Path(), "SingletonBehaviour/singleton_test.Tracked (Singleton)");
  EXPECT_EQ(engine::FindObject("Canvas")->GetTransform().ChildCount(), 0u);
}

TEST_F(SingletonBehaviourTest, ASecondComponentWarnsAndDestroysItsObjectAtTheEndOfTheFrame) {
  // The instance must exist before the second component is added, or that component would become
  // the instance itself.
  auto* first = Tracked::Instance();
  engine::testing::ConsoleCapture console;
  auto* duplicate = engine::Object::Create("Duplicate");
  auto* second = duplicate->AddComponent<Tracked>();
  // The raw pointer cannot be used once the object is destroyed, so the Ref is what tells
  // afterwards whether it has gone.
  engine::Ref<engine::Object> duplicateRef(duplicate);
  EXPECT_EQ(Warnings(console, "singleton_test.Tracked (Singleton) already exists"), 1u);
  EXPECT_EQ(second->awakes, 0);
  EXPECT_EQ(duplicate->Name(), "Duplicate");
  // Destruction is put off to the end of the frame: the object is still there after AddComponent
  // and gone after one step.
  EXPECT_FALSE(duplicateRef.IsNull());
  engine::Engine::Step();
  EXPECT_TRUE(duplicateRef.IsNull());
  EXPECT_EQ(Tracked::Instance(), first);  // the destroyed duplicate changed nothing
}

TEST_F(SingletonBehaviourTest, OnceTheInstanceIsDestroyedTheTypeHasNoneWithOneWarning) {
  auto* tracked = Tracked::Instance();
  engine::Destroy(&tracked->GetObject());
  // Destroy only marks the object, and the step carries it out. The accessor has to be asked after
  // that.
  engine::Engine::Step();
  EXPECT_EQ(destructions, 1);

  engine::testing::ConsoleCapture console;
  EXPECT_EQ(Tracked::Instance(), nullptr);
  EXPECT_EQ(Tracked::Instance(), nullptr);
  EXPECT_EQ(Warnings(console, "singleton_test.Tracked (Singleton) already destroyed, Returning null."), 1u);
  // The capture began after the destruction, so its single line is the warning of the first
  // access; the second access returned null silently.
  EXPECT_EQ(console.Lines().size(), 1u);

  // A component made later registers itself, takes the name and the root, yet the accessor stays null.
  auto* late = engine::Object::Create("Late")->AddComponent<Tracked>();
  EXPECT_EQ(late->awakes, 1);
  EXPECT_EQ(late->GetTransform().Path(), "SingletonBehaviour/singleton_test.Tracked (Singleton)");
  EXPECT_EQ(Tracked::Instance(), nullptr);
}

TEST_F(SingletonBehaviourTest, TypesKeepTheirOwnStateUnderOneRootThatSurvivesSceneLoads) {
  auto* tracked = Tracked::Instance();
  auto* other = Other::Instance();
  EXPECT_EQ(tracked->GetTransform().Parent(), other->GetTransform().Parent());
  // Destroying Other makes its accessor null for good while Tracked keeps its instance, so the
  // destroyed state belongs to each type and not to the shared root.
  engine::Destroy(&other->GetObject());
  engine::Engine::Step();
  EXPECT_EQ(Other::Instance(), nullptr);
  EXPECT_EQ(Tracked::Instance(), tracked);

  engine::Scenes::Register("Next", [] { engine::Object::Create("scene object"); });
  engine::Scenes::Load("Next");
  engine::Engine::Step();
  EXPECT_EQ(Tracked::Instance(), tracked);
  // The equal pointer alone could come from a new object at the same address. A count of zero
  // shows that the old instance lived through the load.
  EXPECT_EQ(destructions, 0);
}

TEST_F(SingletonBehaviourTest, DestroyingTheRootTakesEveryInstanceAndTheNextUseMakesANewRoot) {
  auto* tracked = Tracked::Instance();
  engine::Transform* root = &SingletonBehaviour<>::Parent();
  EXPECT_EQ(tracked->GetTransform().Parent(), root);
  // This destroys the root and its children at once, with no step needed, so the count is already
  // 1 on the next line.
  engine::DestroyImmediate(&root->GetObject());
  EXPECT_EQ(destructions, 1);
  EXPECT_EQ(Tracked::Instance(), nullptr);
  engine::Transform& fresh = SingletonBehaviour<>::Parent();
  EXPECT_FALSE(fresh.GetObject().IsDestroyed());
  EXPECT_EQ(fresh.GetObject().Name(), "SingletonBehaviour");
  // Other stands in for Tracked here because Tracked's accessor stays null after its instance was
  // destroyed, even with a new root in place.
  EXPECT_EQ(Other::Instance()->GetTransform().Parent(), &fresh);
}

}  // namespace singleton_test

// Single-mode scene loads and the objects kept across them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Scenes.h"
#include "engine/core/TestSupport.h"

namespace {

// Leaves a trace of its object's destruction by adding the object's name to the list it was given.
// With the default null pointer it stays silent.
struct Marker : engine::Component {
  std::vector<std::string>* destroyed = nullptr;
  void OnDestroying() override {
    if (destroyed) destroyed->push_back(Name());
  }
};

class ScenesTest : public engine::testing::EngineTest {};

TEST_F(ScenesTest, ALoadReplacesEverythingButTheKeptRootsAndWhatHangsUnderThem) {
  std::vector<std::string> destroyed;
  // The builder runs during a later Step, not here. It makes two trees: "kept" with a child that
  // should survive, and "plain" with a child that should go.
  engine::Scenes::Register("First", [&] {
    // Both roots report to the same list, so the list tells which of them was destroyed.
    for (const char* name : {"plain", "kept"}) {
      auto* object = engine::Object::Create(name);
      object->AddComponent<Marker>()->destroyed = &destroyed;
    }
    engine::KeepAcrossSceneLoads(engine::FindObject("kept"));
    auto* child = engine::Object::Create("child of kept");
    child->GetTransform().SetParent(&engine::FindObject("kept")->GetTransform());
    auto* orphan = engine::Object::Create("marked child");
    orphan->GetTransform().SetParent(&engine::FindObject("plain")->GetTransform());
    engine::KeepAcrossSceneLoads(orphan);  // only roots can be kept: a warning, no effect
  });
  engine::Scenes::Register("Second", [] { engine::Object::Create("second"); });

  engine::testing::ConsoleCapture console;
  auto first = engine::Scenes::Load("First");
  EXPECT_FALSE(first->Done());  // takes effect at the start of the next frame
  engine::Engine::Step();
  EXPECT_TRUE(first->Succeeded());
  EXPECT_EQ(console.Count(engine::LogType::Warning, "only root objects"), 1u);
  EXPECT_EQ(engine::Scenes::LoadedName(), "First");

  auto second = engine::Scenes::Load("Second");
  engine::Engine::Step();
  EXPECT_TRUE(second->Succeeded());
  // "marked child" went with its parent but has no Marker, so only "plain" is recorded. Its end
  // shows in the list of names below, where it is absent.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"plain"}));
  std::vector<std::string> left;
  for (auto* object : engine::AllObjects()) left.push_back(object->Name());
  EXPECT_EQ(left, (std::vector<std::string>{"kept", "child of kept", "second"}));
  // First and Second both took effect, which makes 2.
  EXPECT_EQ(engine::Scenes::LoadCount(), 2);
}

TEST_F(ScenesTest, AnUnknownSceneFailsAtOnceAndUnloadsNothing) {
  engine::Object::Create("stays");
  // The handle is already finished before a frame has run. The Step that follows shows that no
  // unload was left pending.
  auto load = engine::Scenes::Load("Nowhere");
  EXPECT_TRUE(load->Done());
  EXPECT_FALSE(load->Succeeded());
  engine::Engine::Step();
  EXPECT_NE(engine::FindObject("stays"), nullptr);
}

TEST_F(ScenesTest, ALaterLoadReplacesAPendingOneAndAFailingBuilderIsReported) {
  engine::Scenes::Register("A", [] { engine::Object::Create("a"); });
  engine::Scenes::Register("Broken", [] {
    engine::Object::Create("half");
    throw std::runtime_error("builder failed");
  });
  auto a = engine::Scenes::Load("A");
  // Requested before a Step, so it takes the place of the pending load of A. That handle ends at
  // once without success, and A's builder does not run, which is why "a" cannot be found at the
  // end.
  auto broken = engine::Scenes::Load("Broken");
  EXPECT_TRUE(a->Done());
  EXPECT_FALSE(a->Succeeded());

  engine::testing::ConsoleCapture console;
  // The builder's exception does not leave Step. Its text ends up in the handle's Error() and in
  // one console line of type Exception.
  engine::Engine::Step();
  EXPECT_TRUE(broken->Done());
  EXPECT_FALSE(broken->Succeeded());
  EXPECT_EQ(broken->Error(), "builder failed");
  EXPECT_EQ(console.Count(engine::LogType::Exception, "builder failed"), 1u);
  EXPECT_EQ(engine::FindObject("a"), nullptr);
}

}  // namespace

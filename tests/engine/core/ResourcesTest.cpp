// Resources by path, object templates and copies of live objects.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/ComponentTypes.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/TestSupport.h"

namespace test_resources {

// Written by ServerList::OnCreated. It outlives a single test, so SetUp empties it.
std::vector<std::string> created;

struct ServerList : engine::Component, engine::Configurable {
  std::vector<std::string> servers;
  // Both at() and get() throw on bad input: a missing "servers" key, or a value that is not an
  // array of strings.
  void Configure(const nlohmann::json& fields) override {
    servers = fields.at("servers").get<std::vector<std::string>>();
  }
  void OnCreated() override {
    // Every component of the template exists before the first creation call.
    auto* root = &GetTransform().Root();
    created.push_back(Name() + " sees " + std::to_string(root->ChildCount()) + " children");
  }
};

// The default of 0 differs from the 42 set in the copy test, so a component that was merely
// created anew would be noticed.
struct Counter : engine::Component {
  int value = 0;
};

class ResourcesTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    created.clear();
    // Templates name these types by namespace and type joined with a dot, as in
    // "test_resources.ServerList".
    engine::ComponentTypes::Register<ServerList>();
    engine::ComponentTypes::Register<Counter>();
  }
  // An ofstream does not create folders, so the parents are made first. The stream is a temporary,
  // closed at the end of its statement, which means the text is complete on disk before a test
  // loads it.
  void Write(const std::string& path, const std::string& text) {
    auto file = ResourcesFolder() / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
};

TEST_F(ResourcesTest, ATemplateIsBuiltWholeAndConfiguredBeforeItsCreationCalls) {
  Write("Analytics/Default.json", R"({
    "name": "Analytics",
    "components": [ { "type": "test_resources.ServerList", "fields": { "servers": ["a.example", "b.example"] } } ],
    "children": [ { "name": "Child", "active": false, "components": [ { "type": "test_resources.Counter" } ] } ]
  })");
  // The path is relative to the resources folder and leaves out the ".json" under which the file
  // was written.
  auto t = engine::Resources::LoadTemplate("Analytics/Default");
  ASSERT_NE(t, nullptr);
  auto* object = engine::Instantiate(*t);
  EXPECT_EQ(object->Name(), "Analytics");
  EXPECT_EQ(object->GetComponent<ServerList>()->servers,
            (std::vector<std::string>{"a.example", "b.example"}));
  // One line, since only the root carries a ServerList. Its count of 1 shows that the child was
  // already attached when the root's creation call ran.
  EXPECT_EQ(created, (std::vector<std::string>{"Analytics sees 1 children"}));
  ASSERT_EQ(object->GetTransform().ChildCount(), 1u);
  EXPECT_FALSE(object->GetTransform().Child(0)->GetObject().ActiveSelf());
}

TEST_F(ResourcesTest, MissingBrokenAndUnknownResources) {
  engine::testing::ConsoleCapture console;
  EXPECT_EQ(engine::Resources::LoadTemplate("Nothing/Here"), nullptr);
  EXPECT_EQ(console.Lines().size(), 0u);  // a missing resource is no error

  Write("Broken.json", "{ not json");
  EXPECT_FALSE(engine::Resources::LoadJson("Broken").has_value());
  // This parses as JSON, but "components" holds an object where the working templates have an
  // array.
  Write("Shapeless.json", R"({"components": {"type": "x"}})");
  EXPECT_EQ(engine::Resources::LoadTemplate("Shapeless"), nullptr);
  // One error for the text that does not parse and one for the wrong shape; the missing resource
  // before them added none.
  EXPECT_EQ(console.Count(engine::LogType::Error), 2u);

  Write("Unknown.json",
        R"({"name": "U", "components": [{"type": "No.Such"}, {"type": "test_resources.Counter"}]})");
  // The unknown type costs one error and is passed over. The object is still built, and the
  // Counter listed after the bad entry is still added.
  auto* object = engine::Instantiate(*engine::Resources::LoadTemplate("Unknown"));
  EXPECT_EQ(console.Count(engine::LogType::Error, "No.Such"), 1u);
  EXPECT_NE(object->GetComponent<Counter>(), nullptr);

  Write("Settings.json", R"({"channel": "GooglePlay"})");
  // A path that already ends in ".json" works too, while "Broken" above was given without it.
  EXPECT_EQ(engine::Resources::LoadJson("Settings.json")->at("channel"), "GooglePlay");
}

TEST_F(ResourcesTest, ACopyOfALiveObjectTakesItsChildrenAndComponentValues) {
  auto* original = engine::Object::Create("Button");
  original->AddComponent<Counter>()->value = 42;
  auto* label = engine::Object::Create("Label");
  label->GetTransform().SetParent(&original->GetTransform());
  // Left out of ComponentTypes on purpose: copying Label meets a component that cannot be made
  // anew, which is the single error expected at the end.
  struct Unregistered : engine::Component {};
  label->AddComponent<Unregistered>();
  auto* parent = engine::Object::Create("Content");

  engine::testing::ConsoleCapture console;
  auto* copy = engine::Instantiate(*original, &parent->GetTransform());
  EXPECT_NE(copy, original);
  // The second argument of Instantiate became the parent, and the copy keeps the plain name
  // "Button".
  EXPECT_EQ(copy->GetTransform().Path(), "Content/Button");
  EXPECT_EQ(copy->GetComponent<Counter>()->value, 42);
  // Equal values in different instances: the component was copied, not shared with the original.
  EXPECT_NE(copy->GetComponent<Counter>(), original->GetComponent<Counter>());
  ASSERT_EQ(copy->GetTransform().ChildCount(), 1u);
  EXPECT_EQ(copy->GetTransform().Child(0)->GetObject().Name(), "Label");
  EXPECT_EQ(console.Count(engine::LogType::Error, "cannot be copied"), 1u);
}

}  // namespace test_resources

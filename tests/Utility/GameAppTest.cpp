// Restart and quit against catalog scenes built by the content build tool: the frame table of a
// restart, the state table, the failure lines and the quit notification.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Log/Log.h"
#include "Utility/GameApp.h"
#include "Utility/SingletonBehaviour.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Scenes.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"
#include "tools/catalog/CatalogSigner.h"
#include "tools/catalog/ContentBuilder.h"

namespace Wrenfel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The pair is made on the first call and shared by the tests of the process. SetUp signs the
// content with the private key and gives the catalog the public one, so both must come from the
// same pair. A failure aborts, because ASSERT macros cannot be used in a function that returns a
// value.
const catalogtool::KeyPair& Keys() {
  static const catalogtool::KeyPair keys = [] {
    auto pair = catalogtool::GenerateKeyPair();
    if (!pair) std::abort();
    return pair.Value();
  }();
  return keys;
}

// "Scenes/Fade" and "Scenes/Main" stand for registered engine scenes; "Scenes/Broken" for one
// that no build registered.
constexpr const char* kContent = R"({
  "id": "main",
  "bundles": [{"name": "scenes.bundle", "assets": [
    {"name": "Fade", "type": "scene", "scene": "FadeScene", "keys": ["Scenes/Fade"]},
    {"name": "Main", "type": "scene", "scene": "MainScene", "keys": ["Scenes/Main"]},
    {"name": "Broken", "type": "scene", "scene": "Unregistered", "keys": ["Scenes/Broken"]}
  ]}]
})";

// Gives each test a signed catalog in the shipped folder, the scenes it refers to and a loaded
// Boot scene. App then sets up the application object, whose listeners record into the members
// below.
class GameAppTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();

    namespace fs = std::filesystem;
    const fs::path work = DataFolder().parent_path() / "content";
    fs::create_directories(work / "src");
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // when BuildContent reads it.
    std::ofstream(work / "src" / "content.json") << kContent;
    auto report = catalogtool::BuildContent(work / "src", work / "out", Keys().privatePem);
    // A failed build leaves SetUp here, before the report's value is used.
    ASSERT_TRUE(report.IsOk()) << report.Error();
    fs::copy(report.Value().shippedFolder, ShippedFolder() / "catalog", fs::copy_options::recursive);
    engine::CatalogSettings settings;
    settings.publicKey = Keys().publicPem;
    engine::ContentCatalog::Configure(settings);

    // FadeScene and MainScene must match the "scene" fields in kContent. Each scene creates a root
    // object, by which a test can tell whether it is still loaded.
    engine::Scenes::Register("Boot", [] { engine::Object::Create("boot root"); });
    engine::Scenes::Register("FadeScene", [] { engine::Object::Create("fade root"); });
    engine::Scenes::Register("MainScene", [] { engine::Object::Create("main root"); });
    engine::Scenes::Load("Boot");
    // The tests start after this step, with Boot as the loaded scene; the expected "quit in Boot"
    // rests on it.
    engine::Engine::Step();
  }

  // Sets the two scene keys and adds the recording listeners. Call it once per test: Instance
  // returns one shared object, so a second call would add the listeners again and double the
  // events. The listeners capture the fixture and write to its members.
  GameApp* App(const std::string& fade = "Scenes/Fade", const std::string& main = "Scenes/Main") {
    GameApp* app = GameApp::Instance();
    app->FadeScene = engine::SceneReference(fade);
    app->MainScene = engine::SceneReference(main);
    app->OnQuit.Add([this] { events_.push_back("quit in " + engine::Scenes::LoadedName()); });
    app->OnRestart.Add([this, app] {
      // The scene name is read inside the handler, so the event tells at which point of the
      // restart it was raised.
      events_.push_back("restart in " + engine::Scenes::LoadedName());
      mainHeldAtRestart_ = app->MainScene.IsValid();
    });
    return app;
  }

  // Steps until the restart is over (or fails to be), at most 50 frames.
  void RunRestart(GameApp* app) {
    // A failed restart stays in the restarting state, so without the bound this loop would not
    // end.
    for (int i = 0; i < 50 && app->Restarting(); ++i) engine::Engine::Step();
  }

  // Returns the error messages without their first 24 characters and leaves out those that have no
  // more than that. A message of 45 characters ending in "Load FadeScene failed", which has 21,
  // gives just that text. Exceptions are logged under another type and do not appear here.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    for (const auto& line : console_.Lines())
      if (line.type == engine::LogType::Error && line.message.size() > 24)
        lines.push_back(line.message.substr(24));
    return lines;
  }

  std::vector<std::string> events_;
  // Whether the main scene reference was valid when OnRestart ran.
  bool mainHeldAtRestart_ = false;
  engine::testing::ConsoleCapture console_;
};

// Follows one restart frame by frame and then runs another. The call itself only sets the state
// and the count; the listeners and scene loads come in later frames.
TEST_F(GameAppTest, ARestartFadesTellsTheListenersAndEndsInTheMainScene) {
  GameApp* app = App();
  EXPECT_FALSE(app->Restarting());
  EXPECT_EQ(app->RestartCount(), 0);

  const auto frame = engine::Time::FrameCount();
  app->Restart();
  EXPECT_TRUE(app->Restarting());
  EXPECT_EQ(app->RestartCount(), 1);
  EXPECT_THAT(events_, IsEmpty());  // nothing before the end of the frame

  engine::Engine::Step();
  // OnQuit comes first, while the old scene is still loaded.
  EXPECT_THAT(events_, ElementsAre("quit in Boot"));
  EXPECT_EQ(engine::Time::FrameCount(), frame + 1);

  RunRestart(app);
  EXPECT_FALSE(app->Restarting());
  // OnRestart runs with the fade scene active and before the main scene is asked for.
  EXPECT_THAT(events_, ElementsAre("quit in Boot", "restart in FadeScene"));
  // False is also the starting value, so this counts only together with the recorded restart
  // event, which proves that the handler ran.
  EXPECT_FALSE(mainHeldAtRestart_);
  EXPECT_EQ(engine::Scenes::LoadedName(), "MainScene");
  EXPECT_EQ(engine::FindObject("boot root"), nullptr);
  EXPECT_EQ(GameApp::Instance(), app);  // survived both scene loads

  // A second restart runs the whole sequence again, unloading the scenes held from the first.
  events_.clear();
  app->Restart();
  RunRestart(app);
  EXPECT_FALSE(app->Restarting());
  EXPECT_EQ(app->RestartCount(), 2);
  // The second restart begins where the first ended, so its quit event names MainScene.
  EXPECT_THAT(events_, ElementsAre("quit in MainScene", "restart in FadeScene"));
  EXPECT_EQ(engine::Scenes::LoadedName(), "MainScene");
  EXPECT_THAT(ErrorLines(), IsEmpty());
}

// Covers a repeated call in the same frame and one made a frame later, when OnQuit has already
// been raised. Neither raises the count, and each event is recorded once.
TEST_F(GameAppTest, ASecondRestartWhileOneRunsIsIgnored) {
  GameApp* app = App();
  app->Restart();
  app->Restart();
  engine::Engine::Step();
  app->Restart();
  EXPECT_EQ(app->RestartCount(), 1);
  RunRestart(app);
  EXPECT_THAT(events_, ElementsAre("quit in Boot", "restart in FadeScene"));
}

// One failing restart: the two scene keys given to App, the events raised before the failure, and
// the single error line expected. The name becomes part of the test name.
struct FailureCase {
  const char* name;
  const char* fade;
  const char* main;
  std::vector<std::string> events;
  const char* line;
};
// GoogleTest finds this by argument type and prints the name in place of the raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GameAppFailureTest : public GameAppTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GameAppFailureTest, AFailedSceneLoadLeavesTheAppFailedForGood) {
  const FailureCase& c = GetParam();
  GameApp* app = App(c.fade, c.main);
  app->Restart();
  // A fixed number of frames, because Restarting never turns false here and cannot tell when the
  // failure has happened.
  for (int i = 0; i < 20; ++i) engine::Engine::Step();
  EXPECT_TRUE(app->Restarting());
  EXPECT_EQ(events_, c.events);
  EXPECT_THAT(ErrorLines(), ElementsAre(c.line));

  // The failed restart still counts as running, so this call changes neither the count nor the
  // events.
  app->Restart();  // ignored from now on
  for (int i = 0; i < 5; ++i) engine::Engine::Step();
  EXPECT_EQ(app->RestartCount(), 1);
  EXPECT_EQ(events_, c.events);
}

// The events show how far each restart came. A bad fade key, unknown or empty, fails after OnQuit,
// so only the quit event is there. An unregistered main scene fails later, with the fade scene
// loaded and OnRestart already raised.
INSTANTIATE_TEST_SUITE_P(
    Scenes, GameAppFailureTest,
    ::testing::Values(FailureCase{"FadeNotInTheCatalog",
                                  "Scenes/Missing",
                                  "Scenes/Main",
                                  {"quit in Boot"},
                                  "Load FadeScene failed"},
                      FailureCase{"FadeEmpty", "", "Scenes/Main", {"quit in Boot"}, "Load FadeScene failed"},
                      FailureCase{"MainNotRegistered",
                                  "Scenes/Fade",
                                  "Scenes/Broken",
                                  {"quit in Boot", "restart in FadeScene"},
                                  "Load MainScene failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameAppTest, AListenerThatThrowsStopsTheRestartAtThatStep) {
  GameApp* app = App();
  // Added after the recording listener from App, so it throws once that one has run.
  app->OnQuit.Add([] { throw std::runtime_error("listener failed"); });
  app->Restart();
  for (int i = 0; i < 10; ++i) engine::Engine::Step();
  EXPECT_TRUE(app->Restarting());
  EXPECT_EQ(engine::Scenes::LoadedName(), "Boot");  // the fade scene was never asked for
  // The exception is logged once and does not leave Step. The restart remains at this step, so the
  // next call is ignored as well.
  EXPECT_EQ(console_.Count(engine::LogType::Exception, "listener failed"), 1u);
  app->Restart();
  EXPECT_EQ(app->RestartCount(), 1);
}

TEST_F(GameAppTest, QuitRaisesOnQuitThroughTheEnginesQuitNotification) {
  GameApp* app = App();
  // Only makes the request. OnQuit is raised while Run handles it, which is why the events are
  // still empty before that call.
  app->Quit();
  EXPECT_TRUE(engine::Application::QuitRequested());
  EXPECT_THAT(events_, IsEmpty());
  // The limit ends the run even if the quit request were not honoured.
  engine::Engine::Run({.frameLimit = 5});
  EXPECT_THAT(events_, ElementsAre("quit in Boot"));
}

}  // namespace
}  // namespace Wrenfel

// The boot chain from the boot scene's load to the next scene, against real parts: analytics
// templates in the engine's resources with an HTTPS analytics server that answers the health
// check and takes the events, locale files in shipped data packages, and catalog content built
// by the content build tool and served over HTTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Locale/Localization.h"
#include "Package/PackageBuildSettings.h"
#include "Package/PackageConfig.h"
#include "Package/PackageConfigBuilder.h"
#include "Package/PackageLoader.h"
#include "engine/analytics/AnalyticsClient.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Preferences.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/http/HttpClient.h"
#include "engine/modules/MetadataImage.h"
#include "launcher/Analytics/AnalyticsInitializer.h"
#include "launcher/HotUpdateMain.h"
#include "tests/launcher/BootTestSupport.h"
#include "tools/pack/PackWriter.h"

namespace boottest {
namespace {

using engine::Language;
using HotUpdate::HotUpdateMain;
using Wrenfel::Locale::Localization;
using Wrenfel::Package::PackageConfig;

// Metadata images and a game module under their labels, and the next scene, all shipped.
constexpr const char* kLocalContent = R"({
  "id": "main",
  "bundles": [{"name": "boot.bundle", "assets": [
    {"name": "Core.meta", "type": "text", "file": "core.meta", "keys": ["AOTMetadataAssembly"]},
    {"name": "Broken.meta", "type": "text", "file": "broken.meta", "keys": ["AOTMetadataAssembly"]},
    {"name": "Game.module", "type": "text", "file": "game.module", "keys": ["HotUpdateDlls"]},
    {"name": "Next", "type": "scene", "scene": "NextScene", "keys": ["Scenes/Next"]},
    {"name": "Game", "type": "scene", "scene": "GameMain", "keys": ["Scenes/Game"]}
  ]}]
})";

// The same in a remote bundle, so the chain has to download before it launches.
constexpr const char* kRemoteContent = R"({
  "id": "main",
  "remote": {"base": "{RemoteContentBase}"},
  "bundles": [{"name": "code.bundle", "remote": true, "assets": [
    {"name": "Core.meta", "type": "text", "file": "core.meta", "keys": ["AOTMetadataAssembly"]},
    {"name": "Broken.meta", "type": "text", "file": "broken.meta", "keys": ["AOTMetadataAssembly"]},
    {"name": "Game.module", "type": "text", "file": "game.module", "keys": ["HotUpdateDlls"]},
    {"name": "Next", "type": "scene", "scene": "NextScene", "keys": ["Scenes/Next"]}
  ]}]
})";

std::vector<std::pair<std::string, std::string>> ContentFiles() {
  engine::modules::MetadataImage image;
  image.moduleName = "Core";
  image.kind = engine::modules::Mode::Superset;
  image.entries = {"Core.List"};
  return {{"core.meta", engine::modules::WriteMetadataImage(image)},
          {"broken.meta", "not a metadata image"},
          {"game.module", "not a shared library"}};
}

const char* const kLocales[] = {"en", "zh-hans", "zh-CN", "fr", "de", "ja", "es", "it"};

class HotUpdateMainTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    analytics_ = std::make_unique<testserver::LoopbackServer>(
        testserver::ServerOptions{.https = true, .postPath = engine::analytics::kIngestionPath});
    analytics_->AddHandler(AnalyticsInitializer::kHealthCheckPath, [](const testserver::RecordedRequest&) {
      return testserver::Reply{200, "ok"};
    });
    analytics_->Start();
    engine::HttpClient::SetCaBundle(analytics_->CertificateFile().string());
    WriteAnalyticsTemplate("Default", "UTC");
    WriteAnalyticsTemplate("Drq", "+08:00");
    ShipLocales();
    engine::Scenes::Register("NextScene", [] { engine::Object::Create("NextSceneRoot"); });
    lineFrames_.clear();
    frames_ = engine::Console::AddListener([this](const std::string& m, const std::string&, engine::LogType) {
      std::lock_guard lock(framesMutex_);
      lineFrames_.emplace_back(m, engine::Time::FrameCount());
    });
  }
  void TearDown() override {
    engine::Console::RemoveListener(frames_);
    BootTest::TearDown();  // requests in flight go first
    if (analytics_) analytics_->Stop();
  }

  void WriteAnalyticsTemplate(const std::string& name, const std::string& timeZone) {
    std::filesystem::create_directories(ResourcesFolder() / "Analytics");
    std::ofstream(ResourcesFolder() / "Analytics" / (name + ".json")) << nlohmann::json{
        {"name", "Analytics"},
        {"components",
         {{{"type", "engine.analytics.AnalyticsClient"},
           {"fields",
            {{"tokens", {{{"appId", ""}, {"serverUrl", "https://unset.invalid"}, {"timeZone", timeZone}}}}}}},
          {{"type", "AnalyticsInitializer"}, {"fields", {{"ServerList", {AnalyticsHost()}}}}}}}};
  }
  std::string AnalyticsHost() const { return "127.0.0.1:" + std::to_string(analytics_->Port()); }

  // Every locale file in the shipped packages, made for this build's salt and app version.
  void ShipLocales() {
    std::vector<Wrenfel::Pack::PackFile> files;
    for (const char* code : kLocales)
      files.push_back({std::string("Locales/") + code + ".json", nlohmann::json{{"hello", code}}.dump()});
    Wrenfel::Pack::WriteLayout(files,
                               {engine::Application::Version(), engine::Application::Version() + ".1",
                                std::string(Wrenfel::Package::BuildSettings::kSaltPrefix)},
                               ShippedFolder());
  }

  // Loads the boot scene: the update panels, and the chain on an object of its own.
  void Boot(const std::function<void(HotUpdateMain&)>& configure = {}) {
    engine::Scenes::Register("Boot", [this, configure] {
      ui_ = BuildUpdaterUi();
      main_ = engine::Object::Create("Main")->AddComponent<HotUpdateMain>();
      main_->SupportedLanguageList = {Language::English, Language::ChineseSimplified, Language::French};
      main_->NextScene = engine::SceneReference("Scenes/Next");
      main_->RemoteContentUpdater = ui_.updater;
      if (configure) configure(*main_);
    });
    engine::Scenes::Load("Boot");
  }
  // The check has ended with the confirm panel (the panels start shown, before the check hides them).
  bool WaitsForConfirmation() const {
    for (const auto& line : LogLines())
      if (line.starts_with("Remote bundles to download: ")) return ui_.Shown(ui_.confirmPanel);
    return false;
  }
  bool NextSceneLoaded() const { return engine::Scenes::LoadedName() == "NextScene"; }
  void BootToNextScene(const std::function<void(HotUpdateMain&)>& configure = {}) {
    Boot(configure);
    ASSERT_TRUE(StepUntil([&] { return NextSceneLoaded(); }));
  }

  // "launch_step" of each "zq_launch_step", and the other launcher events by name, as the
  // analytics server took them.
  std::vector<std::string> LauncherEvents() const {
    std::vector<std::string> out;
    for (const auto& e : EventsOf(*analytics_)) {
      const std::string name = e["event"];
      if (name == "zq_launch_step") out.push_back(e["properties"]["launch_step"]);
      if (name == "zq_hot_update") out.push_back(name);
    }
    return out;
  }
  bool EventsArrived(std::size_t count) {
    return StepUntil([&] { return LauncherEvents().size() >= count; });
  }

  // The frame in which the first console line containing text was written.
  std::uint64_t FrameOf(const std::string& text) const {
    std::lock_guard lock(framesMutex_);
    for (const auto& [line, frame] : lineFrames_)
      if (line.find(text) != std::string::npos) return frame;
    return 0;
  }
  bool Logged(const std::string& text) const { return CountLines(text) > 0; }

  std::vector<std::string> DataPackages() const {
    std::vector<std::string> names;
    if (std::filesystem::exists(DataFolder() / "Packages"))
      for (const auto& e : std::filesystem::directory_iterator(DataFolder() / "Packages"))
        names.push_back(e.path().filename().string());
    return names;
  }
  static std::string PackageOf(const std::string& code) {
    return Wrenfel::Package::PackageLoader::ResolvePackage(Localization::LocaleFile(code));
  }

  std::unique_ptr<testserver::LoopbackServer> analytics_;
  UpdaterUi ui_;
  HotUpdateMain* main_ = nullptr;

 private:
  int frames_ = 0;
  mutable std::mutex framesMutex_;
  std::vector<std::pair<std::string, std::uint64_t>> lineFrames_;
};

TEST_F(HotUpdateMainTest, FirstStartInEnglishRunsTheStepsInOrderAndLaunchesInsideTheCheck) {
  Build(kLocalContent, ContentFiles());
  ConfigureCatalog();
  BootToNextScene();

  EXPECT_EQ(Localization::LocaleCode(), "en");
  EXPECT_EQ(Localization::Get("hello"), "en");
  engine::Preferences::Unload();  // read back what was saved
  EXPECT_EQ(engine::Preferences::GetString("LocaleCode"), "en");

  // The log announces each step; nothing to download, so the metadata step follows the check
  // summary in the same frame, inside the check run.
  std::vector<std::string> steps;
  for (const auto& line : LogLines())
    if (line == "SetupLocalization" || line == "CheckRemoteContent" || line == "AOTMetadataAssembly" ||
        line == "HotUpdateDlls" || line.starts_with("Remote bundles to download"))
      steps.push_back(line);
  EXPECT_EQ(steps, (std::vector<std::string>{"SetupLocalization", "CheckRemoteContent",
                                             "Remote bundles to download: 0, bytes: 0", "AOTMetadataAssembly",
                                             "HotUpdateDlls"}));
  EXPECT_EQ(FrameOf("AOTMetadataAssembly"), FrameOf("Remote bundles to download"));
  // The rest of the frame table of docs/boot-chain.md: with shipped content each label load is
  // done in the frame after it starts, and the next scene replaces the boot scene in the frame
  // after the module step's, the one in which the catalog asks the engine for it.
  const auto launch = FrameOf("AOTMetadataAssembly");
  EXPECT_EQ(FrameOf("SetupLocalization"), FrameOf("CheckRemoteContent"));
  EXPECT_EQ(FrameOf("Metadata image Core.meta"), launch + 1);
  EXPECT_EQ(FrameOf("HotUpdateDlls"), launch + 1);
  EXPECT_EQ(FrameOf("Game module Game.module"), launch + 2);
  EXPECT_EQ(engine::Time::FrameCount(), launch + 3);

  // The metadata step writes each image's result code, the module step its failure.
  const auto console = ConsoleLines();
  auto has = [&](const std::string& text) {
    return std::find(console.begin(), console.end(), text) != console.end();
  };
  EXPECT_TRUE(has("Metadata image Core.meta: OK"));
  EXPECT_TRUE(has("Metadata image Broken.meta: MALFORMED"));
  bool moduleError = false;
  for (const auto& line : ConsoleLines())
    moduleError = moduleError || line.starts_with("Game module Game.module not loaded: ");
  EXPECT_TRUE(moduleError);

  // The events reach the server the analytics start chose, in the order of the steps.
  ASSERT_TRUE(EventsArrived(4));
  EXPECT_EQ(LauncherEvents(), (std::vector<std::string>{"SetupLocalization", "CheckRemoteContent",
                                                        "AOTMetadataAssembly", "HotUpdateDlls"}));
  EXPECT_EQ(engine::analytics::AnalyticsClient::Default()->ServerUrl(), "https://" + AnalyticsHost());
  EXPECT_NE(engine::FindObject("NextSceneRoot"), nullptr);
  EXPECT_EQ(engine::FindObject("Main"), nullptr);  // the boot scene is gone
}

TEST_F(HotUpdateMainTest, ANextSceneThatDoesNotLoadIsLoggedAndEndsTheAppWithAnError) {
  struct Case {
    const char* key;
    const char* reason;  // how the error line's reason begins
  } cases[] = {
      {"Scenes/Missing", "No scene asset under the key Scenes/Missing"},
      // "GameMain" would be registered by Game.module, which the runtime refuses: the catalog
      // holds the scene, the engine never learns its name.
      {"Scenes/Game", "The scene GameMain of Scenes/Game is not registered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TearDown();
    SetUp();
    Build(kLocalContent, ContentFiles());
    ConfigureCatalog();
    Boot([&](HotUpdateMain& main) { main.NextScene = engine::SceneReference(c.key); });

    ASSERT_TRUE(StepUntil([] { return engine::Application::QuitRequested(); }));
    EXPECT_EQ(engine::Application::ExitCode(), HotUpdateMain::kExitNextSceneFailed);
    const auto errors = LogLines(engine::LogType::Error);
    const std::string line = std::string("Load next scene ") + c.key + " failed: " + c.reason;
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const std::string& e) { return e.starts_with(line); }),
              1)
        << ::testing::PrintToString(errors);
    // The module's refusal (a console line of its own) comes before, and the boot scene stays.
    const auto lines = ConsoleLines();
    const auto refused = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with("Game module Game.module not loaded: ");
    });
    const auto failed = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.find(line) != std::string::npos; });
    EXPECT_LT(refused, failed);
    EXPECT_FALSE(engine::Scenes::IsRegistered("GameMain"));
    EXPECT_EQ(engine::Scenes::LoadedName(), "Boot");
  }
}

TEST_F(HotUpdateMainTest, TheLocaleFollowsTheStoredChoiceTheSystemLanguageAndTheSupportedList) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no preference
    Language system;
    std::vector<Language> supported;
    Language defaultLanguage;
    const char* code;
  } cases[] = {
      {"plain Chinese counts as Simplified",
       nullptr,
       Language::Chinese,
       {Language::English, Language::ChineseSimplified},
       Language::English,
       "zh-hans"},
      {"plain Chinese is never its own code",
       nullptr,
       Language::Chinese,
       {Language::Chinese},
       Language::English,
       "en"},
      {"a stored choice beats the system language",
       "fr",
       Language::English,
       {Language::English, Language::French},
       Language::English,
       "fr"},
      {"a stored code no longer supported",
       "de",
       Language::German,
       {Language::English, Language::French},
       Language::English,
       "en"},
      {"an unsupported system language",
       nullptr,
       Language::Italian,
       {Language::English, Language::Spanish},
       Language::Spanish,
       "es"},
      {"an empty list takes the default, listed or not",
       nullptr,
       Language::French,
       {},
       Language::Japanese,
       "ja"},
      {"a language without a code", nullptr, Language::Hindi, {Language::English}, Language::English, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Build(kLocalContent, ContentFiles());
    ConfigureCatalog();
    engine::Application::SetSystemLanguage(c.system);
    if (c.stored) {
      engine::Preferences::SetString("LocaleCode", c.stored);
      engine::Preferences::Save();
    }
    BootToNextScene([&](HotUpdateMain& main) {
      main.SupportedLanguageList = c.supported;
      main.DefaultLanguage = c.defaultLanguage;
    });
    EXPECT_EQ(Localization::LocaleCode(), c.code);
    EXPECT_EQ(Localization::Get("hello"), c.code);
    engine::Preferences::Unload();
    EXPECT_EQ(engine::Preferences::GetString("LocaleCode"), c.code);
  }
}

TEST_F(HotUpdateMainTest, PackageModeCopiesOnlyTheLocalesPackageAndOnlyWhenItIsMissing) {
  Build(kLocalContent, ContentFiles());
  ConfigureCatalog();
  Wrenfel::Package::PackageConfigBuilder::RefreshHashSalt();  // the salt the chain will use
  const std::string package = PackageOf("fr");
  const std::string extract = "Extract Packages/" + package;
  const auto shipped = std::distance(std::filesystem::directory_iterator(ShippedFolder() / "Packages"),
                                     std::filesystem::directory_iterator());
  ASSERT_GE(shipped, 2);  // so that copying one is not copying them all

  engine::Preferences::SetString("LocaleCode", "fr");
  BootToNextScene();
  EXPECT_EQ(DataPackages(), std::vector<std::string>{package});
  EXPECT_EQ(CountLines(extract), 1u);
  const auto lines = LogLines();
  const auto copied = std::find(lines.begin(), lines.end(), extract);
  EXPECT_LT(copied, std::find(lines.begin(), lines.end(), "CheckRemoteContent"));
  EXPECT_EQ(Localization::Get("hello"), "fr");

  // Already there: used as it is, whatever its age, and not copied again.
  TearDown();
  SetUp();
  Build(kLocalContent, ContentFiles());
  ConfigureCatalog();
  std::filesystem::create_directories(DataFolder() / "Packages");
  std::filesystem::copy_file(ShippedFolder() / "Packages" / package, DataFolder() / "Packages" / package);
  std::filesystem::remove(ShippedFolder() / "Packages" / package);  // a copy could not even succeed
  engine::Preferences::SetString("LocaleCode", "fr");
  BootToNextScene();
  EXPECT_EQ(CountLines(extract), 0u);
  EXPECT_EQ(DataPackages(), std::vector<std::string>{package});
  EXPECT_EQ(Localization::Get("hello"), "fr");
}

TEST_F(HotUpdateMainTest, TheChannelChoosesTheAnalyticsTemplateByExactName) {
  const std::pair<const char*, const char*> cases[] = {
      {"DrqAppStore", "+08:00"}, {"Drq", "+08:00"}, {"drqappstore", "UTC"}, {"GooglePlay", "UTC"}};
  for (const auto& [channel, zone] : cases) {
    SCOPED_TRACE(channel);
    TearDown();
    SetUp();
    Build(kLocalContent, ContentFiles());
    ConfigureCatalog();
    Wrenfel::Package::PackageConfigBuilder::RefreshHashSalt();  // fills the settings once
    PackageConfig::AppStore = channel;
    BootToNextScene();
    auto* initializer = AnalyticsInitializer::Instance();
    ASSERT_NE(initializer, nullptr);
    EXPECT_TRUE(initializer->IsInitialized());
    auto* client = initializer->GetComponent<engine::analytics::AnalyticsClient>();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->Tokens.size(), 1u);
    EXPECT_EQ(client->Tokens[0].timeZone, zone);
    EXPECT_EQ(client->Tokens[0].serverUrl, "https://" + AnalyticsHost());
  }
}

TEST_F(HotUpdateMainTest, AMissingAnalyticsTemplateIsReportedAndTheChainGoesOn) {
  std::filesystem::remove(ResourcesFolder() / "Analytics" / "Default.json");
  Build(kLocalContent, ContentFiles());
  ConfigureCatalog();
  BootToNextScene();
  EXPECT_EQ(CountLines("Analytics template Analytics/Default not found", engine::LogType::Error), 1u);
  EXPECT_EQ(Localization::LocaleCode(), "en");
}

TEST_F(HotUpdateMainTest, AConfirmedDownloadLaunchesAfterItHasSucceeded) {
  Build(kRemoteContent, ContentFiles());
  ConfigureCatalog();
  Boot();
  ASSERT_TRUE(StepUntil([&] { return WaitsForConfirmation(); }));
  engine::Engine::Step(3);
  EXPECT_FALSE(Logged("AOTMetadataAssembly"));
  EXPECT_EQ(main_->RunningTaskCount(), 0u);  // the start routine ended with the check

  ASSERT_TRUE(ui_.confirmButton->Press());
  ASSERT_TRUE(StepUntil([&] { return NextSceneLoaded(); }));
  EXPECT_EQ(FrameOf("AOTMetadataAssembly"), FrameOf("Download remote bundles succeeded"));
  ASSERT_TRUE(EventsArrived(5));
  EXPECT_EQ(LauncherEvents(),
            (std::vector<std::string>{"SetupLocalization", "CheckRemoteContent", "zq_hot_update",
                                      "AOTMetadataAssembly", "HotUpdateDlls"}));
}

TEST_F(HotUpdateMainTest, AFailedDownloadThatIsNeverRetriedNeverLaunches) {
  Build(kRemoteContent, ContentFiles());
  ConfigureCatalog();
  Server().SetFault("/code.bundle", {.status = 500});
  Boot();
  ASSERT_TRUE(StepUntil([&] { return WaitsForConfirmation(); }));
  ASSERT_TRUE(ui_.confirmButton->Press());
  ASSERT_TRUE(StepUntil([&] { return ui_.RetryObjectsShown(); }));

  engine::Engine::Step(50);
  EXPECT_FALSE(Logged("AOTMetadataAssembly"));
  EXPECT_FALSE(Logged("HotUpdateDlls"));
  EXPECT_EQ(engine::Scenes::LoadedName(), "Boot");
  ASSERT_TRUE(EventsArrived(2));
  engine::Engine::Step(20);
  EXPECT_EQ(LauncherEvents(), (std::vector<std::string>{"SetupLocalization", "CheckRemoteContent"}));
}

}  // namespace
}  // namespace boottest

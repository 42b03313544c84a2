// The cached start-up frame by frame: the catalog, the game module's bundle, the locale package
// and the preferences are all in place, so nothing is downloaded. Every request goes to the
// in-process HTTP stand-in and is answered between frames, as a network that answers within one
// frame would; so the frames counted are the chain's own, and one frame too many fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Locale/Localization.h"
#include "Package/PackageBuildSettings.h"
#include "engine/analytics/AnalyticsToken.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Preferences.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpStandIn.h"
#include "engine/modules/MetadataImage.h"
#include "launcher/Analytics/AnalyticsInitializer.h"
#include "launcher/HotUpdateMain.h"
#include "tests/launcher/BootTestSupport.h"
#include "tools/pack/PackWriter.h"

namespace boottest {
namespace {

using HotUpdate::HotUpdateMain;

// The game's metadata image, module and next scene in a remote bundle, as the demo ships them.
constexpr const char* kContent = R"({
  "id": "main",
  "remote": {"base": "{RemoteContentBase}"},
  "bundles": [{"name": "code.bundle", "remote": true, "assets": [
    {"name": "Core.meta", "type": "text", "file": "core.meta", "keys": ["AOTMetadataAssembly"]},
    {"name": "Game.module", "type": "text", "file": "game.module", "keys": ["HotUpdateDlls"]},
    {"name": "Next", "type": "scene", "scene": "NextScene", "keys": ["Scenes/Next"]}
  ]}]
})";

constexpr const char* kHosts[] = {"down.analytics.test", "fast.analytics.test"};

class StartupFramesTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    engine::HttpClient::UseBackend(http_);
    listener_ =
        engine::Console::AddListener([this](const std::string& m, const std::string&, engine::LogType) {
          lines_.emplace_back(engine::Time::FrameCount(), m);
        });
    engine::Scenes::Register("NextScene", [this] {
      lines_.emplace_back(engine::Time::FrameCount(), "next scene built");
      engine::Object::Create("NextSceneRoot");
    });
    WriteAnalyticsTemplate();
    PutEverythingInPlace();
  }
  void TearDown() override {
    engine::Console::RemoveListener(listener_);
    BootTest::TearDown();
  }

  void WriteAnalyticsTemplate() {
    std::filesystem::create_directories(ResourcesFolder() / "Analytics");
    std::ofstream(ResourcesFolder() / "Analytics" / "Default.json") << nlohmann::json{
        {"name", "Analytics"},
        {"components",
         {{{"type", "engine.analytics.AnalyticsClient"},
           {"fields",
            {{"tokens", {{{"appId", ""}, {"serverUrl", "https://unset.invalid"}, {"timeZone", "UTC"}}}}}}},
          {{"type", "AnalyticsInitializer"}, {"fields", {{"ServerList", kHosts}}}}}}};
  }

  // What an earlier start left: the game's bundle in the catalog's cache, the locale's package in
  // the data folder (package mode), and the locale choice in the preferences.
  void PutEverythingInPlace() {
    engine::modules::MetadataImage image;
    image.moduleName = "Core";
    image.kind = engine::modules::Mode::Superset;
    image.entries = {"Core.List"};
    const auto report = Build(kContent, {{"core.meta", engine::modules::WriteMetadataImage(image)},
                                         {"game.module", "not a shared library"}});
    ASSERT_EQ(report.catalog.bundles.size(), 1u);
    const auto& bundle = report.catalog.bundles.front();
    std::filesystem::create_directories(DataFolder() / "catalog" / "bundles");
    std::filesystem::copy_file(report.remoteFolder / bundle.name,
                               DataFolder() / "catalog" / "bundles" / (bundle.sha256 + ".bundle"));
    std::ifstream hash(report.remoteFolder / "catalog.hash");
    std::getline(hash, catalogDigest_);
    ConfigureCatalog();

    Wrenfel::Pack::WriteLayout({{"Locales/en.json", nlohmann::json{{"hello", "en"}}.dump()},
                                {"Locales/fr.json", nlohmann::json{{"hello", "fr"}}.dump()}},
                               {engine::Application::Version(), engine::Application::Version() + ".1",
                                std::string(Wrenfel::Package::BuildSettings::kSaltPrefix)},
                               ShippedFolder());
    std::filesystem::copy(ShippedFolder() / "Packages", DataFolder() / "Packages");
    engine::Preferences::SetString(HotUpdateMain::kLocaleCodeKey, "en");
    engine::Preferences::Save();
  }

  void Boot() {
    engine::Scenes::Register("Boot", [this] {
      ui_ = BuildUpdaterUi();
      auto* main = engine::Object::Create("Main")->AddComponent<HotUpdateMain>();
      main->SupportedLanguageList = {engine::Language::English, engine::Language::French};
      main->NextScene = engine::SceneReference("Scenes/Next");
      main->RemoteContentUpdater = ui_.updater;
    });
    engine::Scenes::Load("Boot");
  }

  // Answers every request that waits: the health probes with "ok", the catalog digest with the
  // digest of the catalog in use. Analytics uploads are left waiting; nothing waits for them.
  void AnswerWaiting() {
    while (http_->Answer("/health-check", 200, "ok")) probeFrames_.push_back(engine::Time::FrameCount());
    while (http_->Answer("/catalog.hash", 200, catalogDigest_ + "\n"))
      digestFrame_ = engine::Time::FrameCount();
  }

  // Steps the start-up until the next scene has replaced the boot scene (at most 40 frames).
  void RunStartUp() {
    Boot();
    for (int frame = 0; frame < 40 && engine::Scenes::LoadedName() != "NextScene"; ++frame) {
      AnswerWaiting();
      engine::Engine::Step();
    }
    ASSERT_EQ(engine::Scenes::LoadedName(), "NextScene");
  }

  // The console lines of the start-up that tell the hand-over's order, each with its frame.
  std::vector<std::pair<std::uint64_t, std::string>> Milestones() const {
    static const char* const kPrefixes[] = {
        "SetupLocalization", "CheckRemoteContent", "Initialize content catalog", "Check for catalog updates",
        "Remote bundles to", "Download remote",    "AOTMetadataAssembly",        "Metadata image ",
        "HotUpdateDlls",     "Game module ",       "next scene built",           "Extract ",
        "Update catalogs",   "Analytics template"};
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (const auto& [frame, line] : lines_) {
      // Log lines start with their time stamp and one blank.
      const bool stamped = line.size() > 24 && line[4] == '-' && line[23] == ' ';
      std::string text = stamped ? line.substr(24) : line;
      for (const char* prefix : kPrefixes)
        if (text.starts_with(prefix)) {
          if (text.starts_with("Game module ")) text = text.substr(0, text.find(" not loaded"));
          out.emplace_back(frame, text);
          break;
        }
    }
    return out;
  }

  std::shared_ptr<engine::HttpStandIn> http_ = std::make_shared<engine::HttpStandIn>();
  std::string catalogDigest_;
  std::uint64_t digestFrame_ = 0;           // the frame in which the digest request was sent
  std::vector<std::uint64_t> probeFrames_;  // and those of the health probes
  UpdaterUi ui_;

 private:
  int listener_ = 0;
  std::vector<std::pair<std::uint64_t, std::string>> lines_;
};

TEST_F(StartupFramesTest, TheCachedStartUpHandsOverInItsSeventhFrameInTheChainsOrder) {
  RunStartUp();

  // Frame by frame (docs/boot-chain.md): each step that waits for something asynchronous (the
  // probes' answers, the catalog's initialisation, its digest, the two label loads, the scene
  // load) costs one frame. The digest request goes out at the check's call, so its answer is in
  // by the next frame. No step waits for anything else.
  using Milestone = std::pair<std::uint64_t, std::string>;
  EXPECT_EQ(Milestones(), (std::vector<Milestone>{
                              {2, "SetupLocalization"},
                              {2, "CheckRemoteContent"},
                              {2, "Initialize content catalog"},
                              {3, "Check for catalog updates"},
                              {4, "Remote bundles to download: 0, bytes: 0"},
                              {4, "AOTMetadataAssembly"},
                              {5, "Metadata image Core.meta: OK"},
                              {5, "HotUpdateDlls"},
                              {6, "Game module Game.module"},
                              {7, "next scene built"},
                          }));
  EXPECT_EQ(engine::Time::FrameCount(), 7u);
  EXPECT_EQ(probeFrames_, (std::vector<std::uint64_t>{1, 1}));
  EXPECT_EQ(digestFrame_, 3u);
  EXPECT_EQ(engine::FindObject("Main"), nullptr);
  EXPECT_NE(engine::FindObject("NextSceneRoot"), nullptr);

  // Nothing was fetched but the probes (both at once, in frame 1) and the one digest.
  std::vector<std::string> fetched;
  for (const auto& request : http_->History())
    if (request.url.find(engine::analytics::kIngestionPath) == std::string::npos)
      fetched.push_back(request.url);
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://down.analytics.test/health-check",
                                               "https://fast.analytics.test/health-check",
                                               Server().BaseUrl() + "/catalog.hash"}));
  EXPECT_EQ(Wrenfel::Locale::Localization::Get("hello"), "en");
}

}  // namespace
}  // namespace boottest

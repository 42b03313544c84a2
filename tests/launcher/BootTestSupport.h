#pragma once
// Shared by the boot-chain tests: a clean engine, catalog, package store, locale store and
// analytics client per test; content built by the content build tool with a fresh key pair, its
// shipped part in the engine's shipped folder and its remote part served by a loopback HTTP
// server that also takes the analytics events; and the boot scene's update panels.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Locale/Localization.h"
#include "Locale/LocalizedText.h"
#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "Package/PackageConfigBuilder.h"
#include "Package/PackageLoader.h"
#include "Utility/SingletonBehaviour.h"
#include "engine/analytics/AnalyticsClient.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/TestSupport.h"
#include "engine/http/HttpClient.h"
#include "engine/modules/ModuleLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"
#include "launcher/RemoteContentUpdater.h"
#include "tools/catalog/CatalogSigner.h"
#include "tools/catalog/ContentBuilder.h"
#include "tools/server/LoopbackServer.h"

namespace boottest {

inline const catalogtool::KeyPair& Keys() {
  static const catalogtool::KeyPair keys = [] {
    auto pair = catalogtool::GenerateKeyPair();
    if (!pair) std::abort();
    return pair.Value();
  }();
  return keys;
}

// Deterministic bytes that do not compress, so a bundle holding them has about their size.
inline std::string NoiseBytes(std::size_t count, uint32_t seed = 7) {
  std::string bytes;
  bytes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  return bytes;
}

// The boot scene's update panels, as the scene builder makes them, and the updater wired to them.
struct UpdaterUi {
  RemoteContentUpdater* updater = nullptr;
  engine::Object* retryCheckPanel = nullptr;
  engine::Button* retryCheckButton = nullptr;
  engine::Object* confirmPanel = nullptr;
  Wrenfel::Locale::LocalizedText* confirmInfo = nullptr;
  engine::Button* confirmButton = nullptr;
  engine::Object* progressPanel = nullptr;
  Wrenfel::Locale::LocalizedText* progressInfo = nullptr;
  engine::Slider* progressSlider = nullptr;
  engine::TextLabel* progressText = nullptr;
  std::vector<engine::Object*> retryObjects;
  engine::Button* retryDownloadButton = nullptr;

  bool Shown(const engine::Object* panel) const { return panel->ActiveSelf(); }
  bool RetryObjectsShown() const {
    for (auto* o : retryObjects)
      if (!o->ActiveSelf()) return false;
    return true;
  }
  bool RetryObjectsHidden() const {
    for (auto* o : retryObjects)
      if (o->ActiveSelf()) return false;
    return true;
  }
};

// Makes the panels under a "Canvas" root and the updater on the object "Updater". Call it inside
// a scene builder, so the updater's creation call sees its fields set, as in the boot scene.
inline UpdaterUi BuildUpdaterUi() {
  UpdaterUi ui;
  auto* canvas = engine::Object::Create("Canvas");
  auto child = [&](engine::Object* parent, const char* name) {
    auto* object = engine::Object::Create(name);
    object->GetTransform().SetParent(&parent->GetTransform());
    return object;
  };
  auto text = [&](engine::Object* parent, const char* name) {
    auto* object = child(parent, name);
    object->AddComponent<engine::TextLabel>();
    return object->AddComponent<Wrenfel::Locale::LocalizedText>();
  };

  ui.retryCheckPanel = child(canvas, "RetryCheck");
  ui.retryCheckButton = child(ui.retryCheckPanel, "Retry")->AddComponent<engine::Button>();
  ui.confirmPanel = child(canvas, "Confirm");
  ui.confirmInfo = text(ui.confirmPanel, "Info");
  ui.confirmButton = child(ui.confirmPanel, "Download")->AddComponent<engine::Button>();
  ui.progressPanel = child(canvas, "Progress");
  ui.progressInfo = text(ui.progressPanel, "Info");
  ui.progressSlider = child(ui.progressPanel, "Bar")->AddComponent<engine::Slider>();
  ui.progressText = child(ui.progressPanel, "Percent")->AddComponent<engine::TextLabel>();
  ui.retryObjects = {child(ui.progressPanel, "RetryNote"), child(ui.progressPanel, "RetryDownload")};
  ui.retryDownloadButton = ui.retryObjects[1]->AddComponent<engine::Button>();

  ui.updater = engine::Object::Create("Updater")->AddComponent<RemoteContentUpdater>();
  ui.updater->RetryCheckUpdatePanel = ui.retryCheckPanel;
  ui.updater->RetryCheckUpdateButton = ui.retryCheckButton;
  ui.updater->DownloadConfirmPanel = ui.confirmPanel;
  ui.updater->DownloadConfirmInfo = ui.confirmInfo;
  ui.updater->DownloadConfirmButton = ui.confirmButton;
  ui.updater->DownloadProgressPanel = ui.progressPanel;
  ui.updater->DownloadProgressInfo = ui.progressInfo;
  ui.updater->DownloadProgressSlider = ui.progressSlider;
  ui.updater->DownloadProgressText = ui.progressText;
  for (auto* o : ui.retryObjects) ui.updater->RetryDownloadShowObjects.emplace_back(o);
  ui.updater->RetryDownloadButton = ui.retryDownloadButton;
  return ui;
}

class BootTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    console_.Clear();
    std::filesystem::create_directories(ServedFolder());
    server_ = std::make_unique<testserver::LoopbackServer>(
        testserver::ServerOptions{.root = ServedFolder(), .postPath = engine::analytics::kIngestionPath});
    server_->Start();
  }
  // Requests in flight go first (the base resets the HTTP client): a server stopping under a
  // half-open connection would wait for it to time out.
  void TearDown() override {
    EngineTest::TearDown();
    if (server_) server_->Stop();
  }

  std::filesystem::path ServedFolder() const { return DataFolder().parent_path() / "served"; }
  testserver::LoopbackServer& Server() { return *server_; }

  // Builds content (content.json plus source files) and puts its parts in place: with ship, the
  // shipped part becomes the shipped catalog; with serve, the remote part is what the server has.
  catalogtool::BuildReport Build(const std::string& description,
                                 const std::vector<std::pair<std::string, std::string>>& files,
                                 bool ship = true, bool serve = true) {
    namespace fs = std::filesystem;
    const fs::path work = DataFolder().parent_path() / ("content" + std::to_string(builds_++));
    fs::create_directories(work / "src");
    std::ofstream(work / "src" / "content.json") << description;
    for (const auto& [name, bytes] : files) {
      fs::create_directories((work / "src" / name).parent_path());
      std::ofstream(work / "src" / name, std::ios::binary) << bytes;
    }
    auto built = catalogtool::BuildContent(work / "src", work / "out", Keys().privatePem);
    EXPECT_TRUE(built.IsOk()) << built.Error();
    if (!built.IsOk()) return {};
    auto report = built.Value();
    if (ship) {
      fs::remove_all(ShippedFolder() / "catalog");
      fs::copy(report.shippedFolder, ShippedFolder() / "catalog", fs::copy_options::recursive);
    }
    if (serve && !report.remoteFolder.empty()) {
      fs::remove_all(ServedFolder());
      fs::copy(report.remoteFolder, ServedFolder(), fs::copy_options::recursive);
    }
    return report;
  }

  void ConfigureCatalog() {
    engine::CatalogSettings settings;
    settings.publicKey = Keys().publicPem;
    settings.variables["RemoteContentBase"] = server_->BaseUrl();
    settings.catalogRequestTimeoutSeconds = 10;
    settings.bundleRequestTimeoutSeconds = 10;
    engine::ContentCatalog::Configure(settings);
  }

  // The default analytics instance reports to the test server.
  void SendEventsToServer() {
    engine::analytics::AnalyticsToken token;
    token.serverUrl = server_->BaseUrl();
    token.timeZone = "UTC";
    engine::analytics::AnalyticsClient::Default()->Bind(token);
  }
  // The events a server took, in order.
  static std::vector<nlohmann::json> EventsOf(const testserver::LoopbackServer& server) {
    std::vector<nlohmann::json> events;
    for (const auto& body : server.PostedBodies()) {
      const auto batch = nlohmann::json::parse(body);
      for (const auto& e : batch["events"]) events.push_back(e);
    }
    return events;
  }
  std::vector<nlohmann::json> Events() const { return EventsOf(*server_); }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& e : Events()) names.push_back(e["event"]);
    return names;
  }

  // Log lines (those with a time stamp) without the stamp, of one console type.
  std::vector<std::string> LogLines(engine::LogType type = engine::LogType::Log) const {
    std::vector<std::string> lines;
    for (const auto& line : console_.Lines())
      if (line.type == type && line.message.size() > 24 && line.message[4] == '-' && line.message[23] == ' ')
        lines.push_back(line.message.substr(24));
    return lines;
  }
  void ClearLog() { console_.Clear(); }
  std::size_t CountLines(const std::string& text, engine::LogType type = engine::LogType::Log) const {
    std::size_t n = 0;
    for (const auto& line : LogLines(type))
      if (line == text) ++n;
    return n;
  }
  // Console lines written without the log (the engine console directly).
  std::vector<std::string> ConsoleLines() const {
    std::vector<std::string> lines;
    for (const auto& line : console_.Lines()) lines.push_back(line.message);
    return lines;
  }

 private:
  std::unique_ptr<testserver::LoopbackServer> server_;
  engine::testing::ConsoleCapture console_;
  int builds_ = 0;
};

}  // namespace boottest

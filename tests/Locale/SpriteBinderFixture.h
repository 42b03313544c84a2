#pragma once
// Fixture of the sprite binder tests: a clean engine, catalog and locale store; sprites and atlases
// built by the content build tool into the shipped catalog, one sprite in a remote bundle served by
// a loopback server (slow on demand), and locale files in the shipped data packages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Locale/Localization.h"
#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpStandIn.h"
#include "engine/ui/ComponentRules.h"
#include "engine/ui/Image.h"
#include "tools/catalog/CatalogSigner.h"
#include "tools/catalog/ContentBuilder.h"
#include "tools/pack/PackWriter.h"
#include "tools/server/LoopbackServer.h"

namespace spritetest {

// A PNG signature and header chunk: all the build reads of an image.
inline std::string PngHeader(int width, int height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  out += std::string("\0\0\0\x0d", 4) + "IHDR";
  for (int v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
  out += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
  return out;
}

inline const catalogtool::KeyPair& Keys() {
  static const catalogtool::KeyPair keys = [] {
    auto pair = catalogtool::GenerateKeyPair();
    if (!pair) std::abort();
    return pair.Value();
  }();
  return keys;
}

// Sprites "star" and "moon", the atlases "flags" (en, de) and "signs" (exit), all shipped; the
// sprite "sun" in the remote bundle "far.bundle".
inline constexpr const char* kDescription = R"({
  "id": "main",
  "remote": {"base": "{RemoteContentBase}"},
  "bundles": [
    {"name": "ui.bundle", "assets": [
      {"name": "star", "type": "sprite", "file": "star.png"},
      {"name": "moon", "type": "sprite", "file": "moon.png"},
      {"name": "flags", "type": "atlas", "file": "flags.png",
       "sprites": [{"name": "en", "rect": [0, 0, 16, 16]}, {"name": "de", "rect": [16, 0, 16, 16]}]},
      {"name": "signs", "type": "atlas", "file": "signs.png", "sprites": [{"name": "exit", "rect": [0, 0, 8, 8]}]}
    ]},
    {"name": "far.bundle", "remote": true, "assets": [
      {"name": "sun", "type": "sprite", "file": "sun.png"}
    ]}
  ]
})";

class SpriteBinderTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Wrenfel::Package::PackageConfig::HashSalt = Wrenfel::Pack::SaltOf(packOptions_);

    namespace fs = std::filesystem;
    const fs::path work = DataFolder().parent_path() / "content";
    fs::create_directories(work / "src");
    std::ofstream(work / "src" / "content.json") << kDescription;
    const std::pair<const char*, std::string> images[] = {{"star.png", PngHeader(8, 8)},
                                                          {"moon.png", PngHeader(8, 4)},
                                                          {"flags.png", PngHeader(32, 16)},
                                                          {"signs.png", PngHeader(8, 8)},
                                                          {"sun.png", PngHeader(4, 4)}};
    for (const auto& [name, bytes] : images) std::ofstream(work / "src" / name, std::ios::binary) << bytes;
    auto report = catalogtool::BuildContent(work / "src", work / "out", Keys().privatePem);
    ASSERT_TRUE(report.IsOk()) << report.Error();
    fs::copy(report.Value().shippedFolder, ShippedFolder() / "catalog", fs::copy_options::recursive);

    remoteFolder_ = report.Value().remoteFolder;
    server_ = std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{.root = remoteFolder_});
    server_->Start();
    engine::CatalogSettings settings;
    settings.publicKey = Keys().publicPem;
    settings.variables["RemoteContentBase"] = server_->BaseUrl();
    settings.catalogRequestTimeoutSeconds = 10;
    settings.bundleRequestTimeoutSeconds = 10;
    engine::ContentCatalog::Configure(settings);
    auto init = engine::ContentCatalog::Initialize(false);
    ASSERT_TRUE(StepUntil([&] { return init.IsDone(); }));
    ASSERT_TRUE(init.Succeeded()) << init.Error();
    engine::ContentCatalog::Release(init);
  }

  void TearDown() override {
    EngineTest::TearDown();  // requests in flight go first
    if (server_) server_->Stop();
  }

  // From here on the content server is an in-process stand-in that answers only when told, so a
  // load of "sun" stays running exactly as long as the test likes.
  std::shared_ptr<engine::HttpStandIn> HoldRemote() {
    auto standIn = std::make_shared<engine::HttpStandIn>();
    engine::HttpClient::UseBackend(standIn);
    return standIn;
  }
  // The bytes the content server has for this file.
  std::string RemoteFile(const std::string& name) const {
    std::ifstream in(remoteFolder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void ShipLocales(const std::vector<Wrenfel::Pack::PackFile>& files) {
    Wrenfel::Pack::WriteLayout(files, packOptions_, ShippedFolder());
  }

  // An image object under "Canvas" with the binder T attached by its rules, aimed at the image.
  template <class T>
  T* Binder(const std::string& name = "Icon", bool active = true) {
    auto* canvas = engine::FindObject("Canvas");
    if (!canvas) canvas = engine::Object::Create("Canvas");
    auto* object = engine::Object::Create(name);
    object->GetTransform().SetParent(&canvas->GetTransform());
    object->SetActive(active);
    T* binder = engine::AddComponentByRules<T>(*object);
    binder->SetTarget(object->template GetComponent<engine::Image>());
    return binder;
  }

  static std::string SpriteName(const engine::Image* image) {
    return image->GetSprite() ? image->GetSprite()->name : std::string("<none>");
  }

  // Error lines through the log, without their time stamps.
  std::vector<std::string> TakeErrors() {
    std::vector<std::string> lines;
    for (const auto& line : console_.Lines())
      if (line.type == engine::LogType::Error && line.message.size() > 24 && line.message[4] == '-')
        lines.push_back(line.message.substr(24));
    console_.Clear();
    return lines;
  }

  testserver::LoopbackServer& Server() { return *server_; }

 private:
  Wrenfel::Pack::PackOptions packOptions_{"1.0.0", "1.0.0.1", "WrnfTest1"};
  std::filesystem::path remoteFolder_;
  std::unique_ptr<testserver::LoopbackServer> server_;
  engine::testing::ConsoleCapture console_;
};

}  // namespace spritetest

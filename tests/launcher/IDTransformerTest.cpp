// The identifier rewrite: what it changes, when the start-up hook installs it, and a remote bundle
// whose catalog address holds back-slashes, built by the content build tool and served over HTTP.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/ContentCatalog.h"
#include "engine/catalog/Location.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Scenes.h"
#include "engine/core/TestSupport.h"
#include "engine/http/HttpClient.h"
#include "launcher/IDTransformer.h"
#include "tools/catalog/CatalogSigner.h"
#include "tools/catalog/ContentBuilder.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::ResourceType;

class IDTransformerTest : public engine::testing::EngineTest {
 protected:
  void TearDown() override { EngineTest::TearDown(); }

  // Arms the hook and loads a first scene, so the rewrite is in place.
  void Install() {
    IDTransformer::RegisterStartupHook();
    engine::Scenes::Register("Boot", [] {});
    engine::Scenes::Load("Boot");
    engine::Engine::Step();
    ASSERT_TRUE(engine::ContentCatalog::GetInternalIdTransform());
  }

  static std::string Resolve(ResourceType type, const std::string& id) {
    return engine::ContentCatalog::ResolveInternalId(engine::Location("main", "key", id, type, {}, nullptr));
  }
};

TEST_F(IDTransformerTest, OnlyRemoteBundleAddressesLoseTheirBackSlashes) {
  Install();
  struct Case {
    ResourceType type;
    const char* id;
    const char* resolved;
  } cases[] = {
      {ResourceType::Bundle, R"(http://cdn.example/content\android\ui.bundle)",
       "http://cdn.example/content/android/ui.bundle"},
      {ResourceType::Bundle, R"(https://cdn.example\\a.bundle)", "https://cdn.example//a.bundle"},
      {ResourceType::Bundle, "https://cdn.example/content/ui.bundle",
       "https://cdn.example/content/ui.bundle"},
      // Not an address: local paths keep their back-slashes, and the test is case-sensitive.
      {ResourceType::Bundle, R"(bundles\ui.bundle)", R"(bundles\ui.bundle)"},
      {ResourceType::Bundle, R"(HTTP://cdn.example\ui.bundle)", R"(HTTP://cdn.example\ui.bundle)"},
      // Other resource types are never touched, addresses or not.
      {ResourceType::TextAsset, R"(http://cdn.example\a.txt)", R"(http://cdn.example\a.txt)"},
      {ResourceType::Scene, R"(http://cdn.example\Main)", R"(http://cdn.example\Main)"},
      {ResourceType::SpriteAtlas, R"(https://x\icons)", R"(https://x\icons)"},
      {ResourceType::Sprite, R"(https://x\logo)", R"(https://x\logo)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Resolve(c.type, c.id), c.resolved) << c.id;
}

// Records how a back-slashed address resolves at its creation call and at its start call.
struct Probe : engine::Component {
  static std::string Now() {
    return engine::ContentCatalog::ResolveInternalId(
        engine::Location("main", "key", R"(http://a\b)", engine::ResourceType::Bundle, {}, nullptr));
  }
  static inline std::string atCreation;
  static inline std::string atStart;
  void OnCreated() override { atCreation = Now(); }
  void OnStarted() override { atStart = Now(); }
};

TEST_F(IDTransformerTest, TheStartUpHookInstallsTheRewriteOnceAfterTheFirstSceneLoads) {
  engine::ContentCatalog::SetInternalIdTransform(
      [](const engine::Location&) { return std::string("earlier"); });
  IDTransformer::RegisterStartupHook();
  IDTransformer::RegisterStartupHook();
  engine::Engine::Step(3);  // no scene yet
  EXPECT_EQ(Resolve(ResourceType::Bundle, R"(http://a\b)"), "earlier");

  engine::Scenes::Register("Boot", [] { engine::Object::Create("boot")->AddComponent<Probe>(); });
  engine::Scenes::Load("Boot");
  engine::Engine::Step();
  EXPECT_EQ(Probe::atCreation, "earlier");
  EXPECT_EQ(Probe::atStart, "http://a/b");
  EXPECT_EQ(Resolve(ResourceType::Bundle, R"(http://a\b)"), "http://a/b");  // replaced the earlier one

  // Once per process: a later scene load or a new arming leaves a newer rewrite alone.
  engine::ContentCatalog::SetInternalIdTransform(
      [](const engine::Location&) { return std::string("newer"); });
  IDTransformer::RegisterStartupHook();
  engine::Scenes::Load("Boot");
  engine::Engine::Step(2);
  EXPECT_EQ(Resolve(ResourceType::Bundle, R"(http://a\b)"), "newer");
}

// A catalog whose remote bundle address was written with back-slashes.
TEST_F(IDTransformerTest, ARemoteBundleAddressWithBackSlashesDownloads) {
  namespace fs = std::filesystem;
  const fs::path work = DataFolder().parent_path() / "content";
  fs::create_directories(work / "src");
  std::ofstream(work / "src" / "content.json") << R"({
    "id": "main",
    "remote": {"base": "{RemoteContentBase}"},
    "bundles": [{"name": "far.bundle", "remote": true, "location": "{RemoteContentBase}\\android\\far.bundle",
                 "assets": [{"name": "note", "type": "text", "file": "note.txt"}]}]
  })";
  std::ofstream(work / "src" / "note.txt") << "remote text";
  auto keys = catalogtool::GenerateKeyPair();
  ASSERT_TRUE(keys.IsOk());
  auto report = catalogtool::BuildContent(work / "src", work / "out", keys.Value().privatePem);
  ASSERT_TRUE(report.IsOk()) << report.Error();
  fs::copy(report.Value().shippedFolder, ShippedFolder() / "catalog", fs::copy_options::recursive);
  const fs::path served = work / "served";
  fs::create_directories(served / "android");
  fs::copy(report.Value().remoteFolder / "far.bundle", served / "android" / "far.bundle");

  testserver::LoopbackServer server({.root = served});
  server.Start();
  engine::CatalogSettings settings;
  settings.publicKey = keys.Value().publicPem;
  settings.variables["RemoteContentBase"] = server.BaseUrl();
  settings.catalogRequestTimeoutSeconds = 10;
  settings.bundleRequestTimeoutSeconds = 10;
  engine::ContentCatalog::Configure(settings);
  Install();

  std::string loaded;
  auto load = engine::ContentCatalog::LoadAssets<engine::TextAsset>(
      "note", [&](const std::shared_ptr<const engine::TextAsset>& asset) { loaded = asset->bytes; });
  ASSERT_TRUE(StepUntil([&] { return load.IsDone(); }, "the bundle load"));
  ASSERT_TRUE(load.Succeeded()) << load.Error();
  EXPECT_EQ(loaded, "remote text");
  EXPECT_EQ(server.RequestCount("/android/far.bundle"), 1u);
  engine::ContentCatalog::Release(load);
  server.Stop();
}

}  // namespace

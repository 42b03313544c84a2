/*
 * Gives module tests a fixture that turns a list of in-memory assets into real catalog content.
 * MakeContent writes the assets and a description to disk, builds them with a new key pair, copies
 * the shipped part into place, serves the remote part and then initialises the catalog with the
 * matching public key. Load and LoadOne work only after that, since they ask the initialised
 * catalog. The server is a member because remote bundles may be fetched at any point in a test, so
 * it has to live until the engine has been torn down.
 */
#pragma once
// A clean engine, catalog and module runtime per test, and content made by the content build with
// a fresh key pair: the test's files as text assets of a shipped bundle and of a remote bundle
// served by a loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/http/HttpClient.h"
#include "engine/modules/ModuleLoader.h"
#include "tools/catalog/CatalogSigner.h"
#include "tools/catalog/ContentBuilder.h"
#include "tools/server/LoopbackServer.h"

namespace moduletest {

// Reads in binary so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string and no error, so a wrong path shows up later as empty content.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of test module variant n (TestModule.cpp).
inline std::string ModuleBytes(int variant) {
  return ReadFile(std::filesystem::path(TEST_MODULE_DIR) /
                  ("wrenfel_test_module_" + std::to_string(variant) + ".so"));
}

struct ContentAsset {
  std::string name;
  std::string bytes;
  // Chooses the bundle: false puts the asset in local.bundle, true in remote.bundle.
  bool remote = false;
  // The catalog key the asset is listed under. The default is the same as that of Load and
  // LoadOne, so tests that need a single key can leave it out everywhere.
  std::string key = "HotUpdateDlls";
};

class ModuleTest : public engine::testing::EngineTest {
 protected:
  void TearDown() override {
    EngineTest::TearDown();  // requests in flight go first
    server_.reset();
  }

  // Builds, ships, serves and configures the content, and initialises the catalog.
  void MakeContent(const std::vector<ContentAsset>& assets) {
    auto keys = catalogtool::GenerateKeyPair();
    // A failed ASSERT leaves only MakeContent, not the calling test, which goes on with a catalog
    // that was never initialised.
    ASSERT_TRUE(keys) << keys.Error();
    auto source = DataFolder() / "content-source";
    std::filesystem::create_directories(source);
    nlohmann::json local = nlohmann::json::array(), remote = nlohmann::json::array();
    for (std::size_t i = 0; i < assets.size(); ++i) {
      // Files are named by index, not by asset name, so two assets with the same name or a name
      // with slashes still get files of their own.
      std::string file = "asset" + std::to_string(i) + ".bytes";
      // The temporary stream closes at the end of the statement, so the bytes are on disk before
      // BuildContent reads them. The same holds for content.json below.
      std::ofstream(source / file, std::ios::binary) << assets[i].bytes;
      (assets[i].remote ? remote : local)
          .push_back({{"name", assets[i].name}, {"type", "text"}, {"file", file}, {"keys", {assets[i].key}}});
    }
    nlohmann::json description{
        {"id", "main"}, {"remote", {{"base", "{RemoteContentBase}"}}}, {"bundles", nlohmann::json::array()}};
    // A bundle is described only when it has assets; a test with local assets alone gets no
    // remote.bundle entry.
    if (!local.empty()) description["bundles"].push_back({{"name", "local.bundle"}, {"assets", local}});
    if (!remote.empty())
      description["bundles"].push_back({{"name", "remote.bundle"}, {"remote", true}, {"assets", remote}});
    std::ofstream(source / "content.json") << description.dump(2);

    auto out = DataFolder() / "content-out";
    auto built = catalogtool::BuildContent(source, out, keys.Value().privatePem);
    ASSERT_TRUE(built) << built.Error();
    std::filesystem::copy(built.Value().shippedFolder, ShippedFolder() / "catalog",
                          std::filesystem::copy_options::recursive);
    server_ = std::make_unique<testserver::LoopbackServer>(
        testserver::ServerOptions{.root = built.Value().remoteFolder});
    server_->Start();

    engine::CatalogSettings settings;
    settings.publicKey = keys.Value().publicPem;
    // Supplies the value for the {RemoteContentBase} placeholder in the description above. The
    // address is known only at run time, so the content is built with the placeholder and not with
    // a fixed URL.
    settings.variables["RemoteContentBase"] = server_->BaseUrl();
    engine::ContentCatalog::Configure(settings);
    auto init = engine::ContentCatalog::Initialize();
    // The wait also ends when the handle turns invalid, so the check that follows, and not the
    // handle, decides whether initialisation worked.
    ASSERT_TRUE(StepUntil([&] { return init.IsDone() || !init.IsValid(); }));
    ASSERT_TRUE(engine::ContentCatalog::IsInitialized());
  }

  // The text assets under a key, as the catalog hands them out.
  std::vector<std::shared_ptr<const engine::TextAsset>> Load(const std::string& key = "HotUpdateDlls") {
    auto handle = engine::ContentCatalog::LoadAssets<engine::TextAsset>(key);
    EXPECT_TRUE(StepUntil([&] { return handle.IsDone(); }));
    EXPECT_TRUE(handle.Succeeded()) << handle.Error();
    // Copies the shared pointers out before the handle is released, so the returned assets stay
    // alive without it.
    auto assets = handle.Result();
    engine::ContentCatalog::Release(handle);
    return assets;
  }
  std::shared_ptr<const engine::TextAsset> LoadOne(const std::string& name,
                                                   const std::string& key = "HotUpdateDlls") {
    for (const auto& asset : Load(key))
      if (asset->name == name) return asset;
    // Marks the test as failed but still returns an empty asset, so callers can dereference the
    // result without a null check.
    ADD_FAILURE() << "no asset " << name;
    return std::make_shared<const engine::TextAsset>();
  }

  std::unique_ptr<testserver::LoopbackServer> server_;
};

}  // namespace moduletest

/*
 * Prepares content and surroundings for the catalog's runtime tests. Each test gets a loopback
 * server over a temporary folder and a listener that collects console warnings. Building writes a
 * new content folder and copies its two halves to where the engine and the server look for them;
 * configuring then points the catalog at that server, which has to happen before initialising. A
 * test can build again while it runs to put newer content on the server.
 */
#include "tests/engine/catalog/CatalogFixture.h"

#include "engine/core/Console.h"

namespace catalogtest {

// A fixed start value gives the same 300,000 bytes on each call, so a test can compare a download
// with a second call. The top eight bits are used, as they are the best mixed, and the bytes can
// have any value.
std::string BlobBytes() {
  std::string s;
  uint32_t x = 7;
  for (int i = 0; i < 300000; ++i) {
    x = x * 1664525u + 1013904223u;
    s.push_back(static_cast<char>(x >> 24));
  }
  return s;
}

std::string StandardDescription() {
  // The key "Texts" belongs to two assets and logo also has the number 77, so lookups by shared
  // and by numeric keys can be tested. The variable in braces is left as it is here and gets its
  // value in Configure().
  return R"({
    "id": "main",
    "remote": {"base": "{RemoteContentBase}"},
    "bundles": [
      {"name": "local.bundle", "assets": [
        {"name": "hello", "type": "text", "file": "hello.txt", "keys": ["hello", "Texts"]},
        {"name": "world", "type": "text", "file": "world.txt", "keys": ["world", "Texts"]},
        {"name": "logo", "type": "sprite", "file": "logo.png", "keys": ["logo", 77]},
        {"name": "icons", "type": "atlas", "file": "icons.png", "keys": ["icons"],
         "sprites": [{"name": "left", "rect": [0, 0, 16, 16]}, {"name": "right", "rect": [16, 0, 16, 16]}]},
        {"name": "Main", "type": "scene", "scene": "MainScene", "keys": ["Scenes/Main"]}
      ]},
      {"name": "code.bundle", "remote": true, "assets": [
        {"name": "Game.dll", "type": "text", "file": "Game.dll.bytes", "keys": ["HotUpdateDlls"]},
        {"name": "mscorlib.dll", "type": "text", "file": "meta.bytes", "keys": ["AOTMetadataAssembly"]},
        {"name": "Next", "type": "scene", "scene": "NextScene", "keys": ["Scenes/Next"]},
        {"name": "badge", "type": "sprite", "file": "logo.png", "keys": ["badge"]}
      ]},
      {"name": "blob.bundle", "remote": true, "assets": [
        {"name": "blob", "type": "text", "file": "blob.bin", "keys": ["Blob"]}
      ]}
    ]
  })";
}

std::vector<std::pair<std::string, std::string>> StandardFiles() {
  // Has one entry for each file the description names. The icons picture is 32 by 16 because its
  // two sprites are 16 by 16 squares side by side.
  return {{"hello.txt", "Hello"},
          {"world.txt", "World"},
          {"logo.png", PngHeader(24, 12)},
          {"icons.png", PngHeader(32, 16)},
          {"Game.dll.bytes", "game module"},
          {"meta.bytes", "metadata image"},
          {"blob.bin", BlobBytes()}};
}

void CatalogTest::SetUp() {
  EngineTest::SetUp();
  builds_ = std::make_unique<TempDir>();
  // The server reads from served_, so a later Build changes what it offers without a restart.
  server_ = std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{.root = served_.Path()});
  server_->Start();
  // The callback holds this, so it must be removed before the fixture goes away.
  listener_ = engine::Console::AddListener(
      [this](const std::string& message, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Warning) warnings_.push_back(message);
      });
}

void CatalogTest::TearDown() {
  // Goes first, so warnings raised while the engine shuts down are not collected.
  engine::Console::RemoveListener(listener_);
  EngineTest::TearDown();  // requests in flight go first
  server_->Stop();
}

catalogtool::BuildReport CatalogTest::Build(const std::string& description,
                                            const std::vector<std::pair<std::string, std::string>>& files,
                                            bool ship, bool serve, int64_t release) {
  // The running number gives each build its own folder, so the paths in earlier reports stay
  // usable.
  auto folder = builds_->Path() / std::to_string(buildCount_++);
  auto report = BuildFixture(folder, description, files, release);
  std::error_code ec;
  if (ship) {
    // Cleared before copying, or bundles that only the previous build had would still be found as
    // shipped.
    std::filesystem::remove_all(CatalogFolder(), ec);
    std::filesystem::create_directories(CatalogFolder());
    std::filesystem::copy(report.shippedFolder, CatalogFolder(), std::filesystem::copy_options::recursive);
  }
  // A build without remote bundles reports no remote folder; the server then keeps offering what
  // it had.
  if (serve && !report.remoteFolder.empty()) {
    // Empties the folder but leaves it in place, because it is the root of the running server.
    for (const auto& e : std::filesystem::directory_iterator(served_.Path()))
      std::filesystem::remove_all(e.path());
    std::filesystem::copy(report.remoteFolder, served_.Path(), std::filesystem::copy_options::recursive);
  }
  return report;
}

void CatalogTest::Configure() {
  engine::CatalogSettings settings;
  settings.publicKey = TestKeys().publicPem;
  // The name must match the variable in the description's remote base. The address is known only
  // once SetUp() has started the server.
  settings.variables["RemoteContentBase"] = server_->BaseUrl();
  settings.catalogRequestTimeoutSeconds = 10;
  settings.bundleRequestTimeoutSeconds = 10;
  engine::ContentCatalog::Configure(settings);
}

void CatalogTest::InitializeOrFail() {
  auto init = engine::ContentCatalog::Initialize(false);
  // ASSERT leaves only this function, so a caller that must not go on after a failure has to check
  // for it.
  ASSERT_TRUE(Finish(init));
  ASSERT_EQ(init.Status(), engine::OperationStatus::Succeeded) << init.Error();
  // The status and error are read before this, while the handle is still valid.
  engine::ContentCatalog::Release(init);
}

}  // namespace catalogtest

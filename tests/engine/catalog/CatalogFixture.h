#pragma once
// The runtime tests' fixture: a clean engine and catalog, content built by the real build tool
// with a fresh key pair, the shipped part copied into the engine's shipped folder, and the remote
// part served by a real loopback HTTP server.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/http/HttpClient.h"
#include "tests/engine/catalog/TestContent.h"
#include "tools/server/LoopbackServer.h"

namespace catalogtest {

// Two local and two remote bundles; "{RemoteContentBase}" is the server's address.
std::string StandardDescription();
std::vector<std::pair<std::string, std::string>> StandardFiles();
// Bytes of the blob asset (large enough to arrive in several pieces).
std::string BlobBytes();

class CatalogTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds content into a fresh folder. With ship, its shipped part replaces the engine's shipped
  // catalog folder; with serve, its remote part replaces what the server serves.
  catalogtool::BuildReport Build(const std::string& description,
                                 const std::vector<std::pair<std::string, std::string>>& files,
                                 bool ship = true, bool serve = true, int64_t release = 0);
  void BuildStandard() { Build(StandardDescription(), StandardFiles()); }

  // Sets the catalog's settings: the test key, the server as remote content base.
  void Configure();

  ::testing::AssertionResult Finish(const engine::OperationHandle& h) {
    return StepUntil([&] { return h.IsDone() || !h.IsValid(); }, "the end of the operation");
  }
  // Initialises and fails the test when that does not succeed.
  void InitializeOrFail();

  std::filesystem::path CatalogFolder() const { return ShippedFolder() / "catalog"; }
  std::filesystem::path CacheFolder() const { return DataFolder() / "catalog"; }
  std::filesystem::path ServedFolder() const { return served_.Path(); }
  testserver::LoopbackServer& Server() { return *server_; }
  std::vector<std::string> ConsoleWarnings() const { return warnings_; }

 private:
  std::unique_ptr<TempDir> builds_;
  int buildCount_ = 0;
  TempDir served_;
  std::unique_ptr<testserver::LoopbackServer> server_;
  int listener_ = 0;
  std::vector<std::string> warnings_;
};

}  // namespace catalogtest

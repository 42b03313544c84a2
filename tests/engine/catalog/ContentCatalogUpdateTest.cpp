// Catalog updates: the digest check against the catalog in use, the signed update and its cache.
#include <gtest/gtest.h>

#include "engine/catalog/ContentCatalog.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpStandIn.h"
#include "tests/engine/catalog/CatalogFixture.h"

namespace catalogtest {
namespace {

using engine::CatalogKey;
using engine::ContentCatalog;
using engine::OperationStatus;

// The standard content plus one remote bundle: what a later content build serves.
std::string UpdatedDescription() {
  std::string d = StandardDescription();
  d.replace(d.find("\"bundles\": ["), 12,
            R"("bundles": [{"name": "extra.bundle", "remote": true, "assets": [
                {"name": "extra", "type": "text", "file": "hello.txt", "keys": ["Extra"]}]},)");
  return d;
}

class CatalogUpdate : public CatalogTest {
 protected:
  std::vector<std::string> Check() {
    auto check = ContentCatalog::CheckForCatalogUpdates(false);
    EXPECT_TRUE(Finish(check));
    EXPECT_TRUE(check.Succeeded()) << check.Error();
    auto ids = check.Result();
    ContentCatalog::Release(check);
    return ids;
  }
  bool HasKey(const char* key) {
    for (const auto& l : ContentCatalog::Locators())
      if (!l->Locate(CatalogKey(key)).empty()) return true;
    return false;
  }
};

TEST_F(CatalogUpdate, NothingToUpdateWhenTheServerHasTheCatalogInUse) {
  BuildStandard();
  Configure();
  InitializeOrFail();
  EXPECT_TRUE(Check().empty());
  EXPECT_EQ(Server().RequestCount("/catalog.hash"), 1u);
  EXPECT_EQ(Server().RequestCount("/catalog.json"), 0u);
}

// The digest request goes out within the call once the catalog is initialised, so an answer that
// comes before the next pump ends the check there; before the initialisation the check waits for
// it and sends from its first step after it.
TEST_F(CatalogUpdate, TheDigestRequestGoesOutAtTheCallOnceInitialised) {
  BuildStandard();
  Configure();
  auto http = std::make_shared<engine::HttpStandIn>();
  engine::HttpClient::UseBackend(http);
  const std::string digest = ReadFile(ServedFolder() / "catalog.hash");
  // One frame's hooks, the client's first, as in the player.
  auto pump = [] {
    engine::HttpClient::Pump();
    ContentCatalog::Pump();
  };

  auto early = ContentCatalog::CheckForCatalogUpdates(false);
  EXPECT_EQ(http->WaitingCount("/catalog.hash"), 0u);
  for (int i = 0; i < 5 && http->WaitingCount("/catalog.hash") == 0; ++i) pump();
  EXPECT_TRUE(ContentCatalog::IsInitialized());
  EXPECT_FALSE(early.IsDone());
  ASSERT_TRUE(http->Answer("/catalog.hash", 200, digest));
  pump();
  ASSERT_TRUE(early.IsDone());
  EXPECT_TRUE(early.Succeeded()) << early.Error();
  EXPECT_TRUE(early.Result().empty());
  ContentCatalog::Release(early);

  auto check = ContentCatalog::CheckForCatalogUpdates(false);
  EXPECT_FALSE(check.IsDone());
  ASSERT_EQ(http->WaitingCount("/catalog.hash"), 1u);
  ASSERT_TRUE(http->Answer("/catalog.hash", 200, std::string(64, '0')));
  pump();
  ASSERT_TRUE(check.IsDone());
  EXPECT_EQ(check.Result(), std::vector<std::string>{"main"});
  ContentCatalog::Release(check);

  // Released before its first step: the request sent at the call goes with it.
  auto dropped = ContentCatalog::CheckForCatalogUpdates(false);
  ASSERT_EQ(http->WaitingCount("/catalog.hash"), 1u);
  ContentCatalog::Release(dropped);
  EXPECT_EQ(http->WaitingCount("/catalog.hash"), 0u);
  pump();
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
}

TEST_F(CatalogUpdate, AnUpdateIsCheckedCachedAndUsedFromThenOn) {
  BuildStandard();
  Build(UpdatedDescription(), StandardFiles(), /*ship=*/false);
  Configure();
  InitializeOrFail();
  EXPECT_FALSE(HasKey("Extra"));
  ASSERT_EQ(Check(), std::vector<std::string>{"main"});

  auto update = ContentCatalog::UpdateCatalogs({"main"}, false);
  ASSERT_TRUE(Finish(update));
  ASSERT_TRUE(update.Succeeded()) << update.Error();
  EXPECT_EQ(update.Result(), std::vector<std::string>{"main"});
  ContentCatalog::Release(update);
  EXPECT_TRUE(HasKey("Extra"));
  EXPECT_EQ(ReadFile(CacheFolder() / "catalogs/main.json"), ReadFile(ServedFolder() / "catalog.json"));
  EXPECT_TRUE(Check().empty());

  // The next start reads the cached update instead of the shipped catalog.
  ContentCatalog::ResetForTests();
  Configure();
  InitializeOrFail();
  EXPECT_TRUE(HasKey("Extra"));
  EXPECT_TRUE(Check().empty());
  auto extra = ContentCatalog::LoadAssets<engine::TextAsset>(CatalogKey("Extra"));
  ASSERT_TRUE(Finish(extra));
  ASSERT_TRUE(extra.Succeeded()) << extra.Error();
  EXPECT_EQ(extra.Result().at(0)->bytes, "Hello");
}

TEST_F(CatalogUpdate, AServedCatalogWithABadSignatureChangesNothing) {
  BuildStandard();
  std::string goodSignature = ReadFile(ServedFolder() / "catalog.json.sig");
  Build(UpdatedDescription(), StandardFiles(), /*ship=*/false);
  WriteFile(ServedFolder() / "catalog.json.sig", goodSignature);  // the old catalog's signature
  Configure();
  InitializeOrFail();
  ASSERT_EQ(Check(), std::vector<std::string>{"main"});

  auto update = ContentCatalog::UpdateCatalogs({"main"}, false);
  ASSERT_TRUE(Finish(update));
  EXPECT_EQ(update.Status(), OperationStatus::Failed);
  EXPECT_NE(update.Error().find("was refused: the catalog signature does not match"), std::string::npos)
      << update.Error();
  EXPECT_FALSE(HasKey("Extra"));
  EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "catalogs/main.json"));
}

TEST_F(CatalogUpdate, AnOlderReleaseNeverReplacesTheCatalogHeld) {
  Build(StandardDescription(), StandardFiles(), /*ship=*/true, /*serve=*/false, /*release=*/1);
  Build(UpdatedDescription(), StandardFiles(), /*ship=*/false, /*serve=*/true, /*release=*/3);
  Configure();
  InitializeOrFail();
  auto toThree = ContentCatalog::UpdateCatalogs({"main"}, false);
  ASSERT_TRUE(Finish(toThree));
  ASSERT_TRUE(toThree.Succeeded()) << toThree.Error();
  ContentCatalog::Release(toThree);
  const std::string heldThree = ReadFile(CacheFolder() / "catalogs/main.json");

  // The server goes back to an older, validly signed catalog, with or without the cached one held.
  Build(StandardDescription(), StandardFiles(), /*ship=*/false, /*serve=*/true, /*release=*/2);
  for (bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "after a restart" : "in the same run");
    if (restart) {
      ContentCatalog::ResetForTests();
      Configure();
      InitializeOrFail();
    }
    ASSERT_EQ(Check(), std::vector<std::string>{"main"});
    auto back = ContentCatalog::UpdateCatalogs({"main"}, false);
    ASSERT_TRUE(Finish(back));
    EXPECT_EQ(back.Status(), OperationStatus::Failed);
    EXPECT_NE(back.Error().find("was refused: its release 2 is older than the release 3 in use"),
              std::string::npos)
        << back.Error();
    ContentCatalog::Release(back);
    EXPECT_TRUE(HasKey("Extra"));
    EXPECT_EQ(ReadFile(CacheFolder() / "catalogs/main.json"), heldThree);
  }

  // An app update ships a later release than the cached one: the shipped catalog is used, and the
  // cached one is dropped.
  Build(StandardDescription(), StandardFiles(), /*ship=*/true, /*serve=*/false, /*release=*/4);
  ContentCatalog::ResetForTests();
  Configure();
  InitializeOrFail();
  EXPECT_FALSE(HasKey("Extra"));
  EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "catalogs/main.json"));
  ASSERT_EQ(ConsoleWarnings().size(), 1u);
  EXPECT_NE(ConsoleWarnings()[0].find("its release 3 is older than the shipped release 4"), std::string::npos)
      << ConsoleWarnings()[0];
}

TEST_F(CatalogUpdate, RequestFailuresAreResultsWithTheReason) {
  struct Case {
    const char* what;
    std::function<void(testserver::LoopbackServer&, const std::filesystem::path&)> breakIt;
    bool update;  // the failure shows in the update step rather than the check
    const char* error;
  };
  const Case cases[] = {
      {"server refuses", [](auto& s, auto&) { s.SetRefusing(true); }, false,
       "Cannot fetch the catalog digest"},
      {"digest answers 503", [](auto& s, auto&) { s.SetFault("/catalog.hash", {.status = 503}); }, false,
       "503"},
      {"digest is no digest", [](auto&, auto& served) { WriteFile(served / "catalog.hash", "<html>"); },
       false, "is not a SHA-256 digest"},
      {"catalog gone", [](auto&, auto& served) { std::filesystem::remove(served / "catalog.json"); }, true,
       "Cannot fetch the catalog"},
      {"signature gone", [](auto&, auto& served) { std::filesystem::remove(served / "catalog.json.sig"); },
       true, "Cannot fetch the signature"},
      {"catalog cut short", [](auto& s, auto&) { s.SetFault("/catalog.json", {.truncate = true}); }, true,
       "Cannot fetch the catalog"},
      {"digest of 2 GiB", [](auto& s, auto&) { s.SetFault("/catalog.hash", {.bodyBytes = 2ull << 30}); },
       false, "Response body exceeds 128 bytes"},
      {"catalog without end", [](auto& s, auto&) { s.SetFault("/catalog.json", {.endless = true}); }, true,
       "Response body exceeds 33554432 bytes"},
      {"signature without end", [](auto& s, auto&) { s.SetFault("/catalog.json.sig", {.endless = true}); },
       true, "Response body exceeds 4096 bytes"},
  };
  for (const auto& c : cases) {
    ContentCatalog::ResetForTests();
    Server().ClearFaults();
    Server().SetRefusing(false);
    BuildStandard();
    Build(UpdatedDescription(), StandardFiles(), /*ship=*/false);
    Configure();
    InitializeOrFail();
    c.breakIt(Server(), ServedFolder());
    engine::OperationHandle failed;
    if (!c.update) {
      failed = ContentCatalog::CheckForCatalogUpdates(false);
    } else {
      failed = ContentCatalog::UpdateCatalogs({"main"}, false);
    }
    ASSERT_TRUE(Finish(failed)) << c.what;
    EXPECT_EQ(failed.Status(), OperationStatus::Failed) << c.what;
    EXPECT_NE(failed.Error().find(c.error), std::string::npos) << c.what << ": " << failed.Error();
    ContentCatalog::Release(failed);
    EXPECT_FALSE(HasKey("Extra")) << c.what;
  }
  Server().SetRefusing(false);

  auto unknown = ContentCatalog::UpdateCatalogs({"other"}, false);
  ASSERT_TRUE(Finish(unknown));
  EXPECT_NE(unknown.Error().find("No catalog with the id other"), std::string::npos) << unknown.Error();
}

}  // namespace
}  // namespace catalogtest

// Remote bundles: what is left to download, downloads with their status, and the checks that keep
// a cut or altered download out of the cache.
#include <gtest/gtest.h>

#include "engine/catalog/ContentCatalog.h"
#include "engine/catalog/Digest.h"
#include "tests/engine/catalog/CatalogFixture.h"

namespace catalogtest {
namespace {

using engine::CatalogKey;
using engine::ContentCatalog;
using engine::LocationPtr;
using engine::OperationStatus;

// Starts each test with the standard content built, configured and initialised, and with nothing
// downloaded yet. The order matters: the catalog has to exist on disk before the initialisation
// reads it.
class CatalogDownload : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    BuildStandard();
    Configure();
    InitializeOrFail();
  }
  // Finds the first location under a key in the first locator; bundles and assets are looked up
  // alike, so "HotUpdateDlls" works as well as "code.bundle". An unknown key gives null, and most
  // callers dereference the result at once, so they must pass names the standard content has.
  LocationPtr Bundle(const char* name) {
    auto found = ContentCatalog::Locators().at(0)->Locate(CatalogKey(name));
    return found.empty() ? nullptr : found[0];
  }
  std::filesystem::path Cached(const char* name) {
    // Cached bundles are named after their digest and not after the bundle, so the expected path
    // has to come from the catalog entry.
    return CacheFolder() / "bundles" / (Bundle(name)->SizeData()->sha256 + ".bundle");
  }
  // Lists whatever lies in the bundle cache, temporary files included, which lets tests detect
  // leftovers of a broken download. Before the folder exists the list is simply empty.
  std::vector<std::filesystem::path> CacheFiles() {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::exists(CacheFolder() / "bundles"))
      for (const auto& e : std::filesystem::directory_iterator(CacheFolder() / "bundles"))
        out.push_back(e.path());
    return out;
  }
  // Steps the engine until the download ends, whether it succeeded or failed. The caller checks
  // the status and releases the handle.
  engine::OperationHandle Download(std::vector<LocationPtr> locations) {
    auto h = ContentCatalog::DownloadDependencies(locations);
    EXPECT_TRUE(Finish(h));
    return h;
  }
};

TEST_F(CatalogDownload, OnlyRemoteBundlesMissingFromTheCacheCountAsToDownload) {
  int64_t code = Bundle("code.bundle")->SizeData()->size, blob = Bundle("blob.bundle")->SizeData()->size;
  EXPECT_EQ(ContentCatalog::BytesToDownload(*Bundle("local.bundle")), 0);
  EXPECT_EQ(ContentCatalog::BytesToDownload(*Bundle("code.bundle")), code);
  EXPECT_EQ(ContentCatalog::BytesToDownload(*Bundle("blob.bundle")), blob);
  EXPECT_EQ(ContentCatalog::BytesToDownload(*Bundle("HotUpdateDlls")), 0);  // an asset, not a bundle

  // This list also holds local.bundle, yet the total below is code plus blob: shipped bundles add
  // nothing to a download.
  auto all = ContentCatalog::Locators().at(0)->Bundles();
  auto h = Download(all);
  ASSERT_TRUE(h.Succeeded()) << h.Error();
  auto status = h.GetDownloadStatus();
  EXPECT_EQ(status.totalBytes, code + blob);
  EXPECT_EQ(status.downloadedBytes, code + blob);
  EXPECT_TRUE(status.isDone);
  // The status had to be read before this, because a released handle is no longer valid.
  ContentCatalog::Release(h);

  for (const char* name : {"code.bundle", "blob.bundle"}) {
    EXPECT_EQ(ContentCatalog::BytesToDownload(*Bundle(name)), 0) << name;
    EXPECT_TRUE(ReadFile(Cached(name)) == ReadFile(ServedFolder() / name)) << name;
  }
  EXPECT_EQ(CacheFiles().size(), 2u);  // no temporary file left

  // Everything cached: nothing to fetch, nothing counted.
  auto again = Download(all);
  ASSERT_TRUE(again.Succeeded()) << again.Error();
  EXPECT_EQ(again.GetDownloadStatus().totalBytes, 0);
  // Still one request after two downloads, so the second was answered from the cache.
  EXPECT_EQ(Server().RequestCount("/code.bundle"), 1u);
}

TEST_F(CatalogDownload, TheStatusFollowsTheBytesAsTheyArrive) {
  // Sending the blob in pieces of 32 KiB with 15 ms between them stretches the download over
  // several frames; at full speed it could finish before a partial count was ever seen.
  Server().SetFault("/blob.bundle", {.trickleBytes = 32 * 1024, .trickleIntervalMs = 15});
  auto h = ContentCatalog::DownloadDependencies({Bundle("blob.bundle")});
  int64_t total = Bundle("blob.bundle")->SizeData()->size;
  bool sawPart = false;
  // The condition doubles as the probe: it samples the status on each check and remembers whether
  // a count strictly between zero and the total turned up.
  ASSERT_TRUE(StepUntil([&] {
    auto s = h.GetDownloadStatus();
    EXPECT_TRUE(s.totalBytes == 0 || s.totalBytes == total);  // 0 until the download has started
    if (s.downloadedBytes > 0 && s.downloadedBytes < total) sawPart = true;
    return h.IsDone();
  }));
  ASSERT_TRUE(h.Succeeded()) << h.Error();
  EXPECT_TRUE(sawPart);
  EXPECT_EQ(h.GetDownloadStatus().totalBytes, total);
}

TEST_F(CatalogDownload, ACutOrAlteredDownloadNeverReachesTheCache) {
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    const char* error;
  };
  const std::string served = ReadFile(ServedFolder() / "code.bundle");
  std::string flipped = served;
  // Changing one bit in the middle keeps the size right, so this case can be caught by the digest
  // but not by a length check.
  flipped[flipped.size() / 2] ^= 0x01;
  // The lambdas only describe the damage. Each runs at the start of its own turn in the loop, so
  // one fault is active at a time.
  const Case cases[] = {
      {"cut short", [&] { Server().SetFault("/code.bundle", {.truncate = true}); },
       "Download of bundle code.bundle"},
      {"one byte changed", [&] { WriteFile(ServedFolder() / "code.bundle", flipped); },
       "does not match the catalog: sha256"},
      {"longer", [&] { WriteFile(ServedFolder() / "code.bundle", served + "x"); },
       "does not match the catalog"},
      {"far longer, stopped while it streams",
       [&] {
         // The surplus is a whole blob sent slowly, so the limit is passed while data is still
         // arriving. The expected "more than" text belongs to that early stop, not to the digest
         // check after a complete download.
         WriteFile(ServedFolder() / "code.bundle", served + BlobBytes());
         Server().SetFault("/code.bundle", {.trickleBytes = 16 * 1024, .trickleIntervalMs = 10});
       },
       "does not match the catalog: more than"},
      {"error status", [&] { Server().SetFault("/code.bundle", {.status = 404}); }, "404"},
  };
  for (const auto& c : cases) {
    c.breakIt();
    auto h = Download({Bundle("HotUpdateDlls")});  // an asset: its bundle is downloaded
    EXPECT_EQ(h.Status(), OperationStatus::Failed) << c.what;
    EXPECT_NE(h.Error().find(c.error), std::string::npos) << c.what << ": " << h.Error();
    ContentCatalog::Release(h);
    // Covers temporary files too, since the listing does not filter by name.
    EXPECT_TRUE(CacheFiles().empty()) << c.what;
    EXPECT_GT(ContentCatalog::BytesToDownload(*Bundle("code.bundle")), 0) << c.what;

    // The module inside is refused the same way when loaded directly.
    auto module = ContentCatalog::LoadAssets<engine::TextAsset>(CatalogKey("HotUpdateDlls"));
    ASSERT_TRUE(Finish(module)) << c.what;
    EXPECT_EQ(module.Status(), OperationStatus::Failed) << c.what;
    ContentCatalog::Release(module);

    // Both repairs are needed: some cases set a server fault, others overwrite the served file,
    // and one does both. Without them the next case would fail for the previous reason.
    Server().ClearFaults();
    WriteFile(ServedFolder() / "code.bundle", served);
  }
  // Succeeds in the same session after five failures, so a failed download is not remembered
  // against the bundle.
  auto retry = Download({Bundle("code.bundle")});
  ASSERT_TRUE(retry.Succeeded()) << retry.Error();
  EXPECT_TRUE(ReadFile(Cached("code.bundle")) == served);
}

TEST_F(CatalogDownload, ACachedBundleThatNoLongerMatchesIsDeletedAndFetchedAgain) {
  ASSERT_TRUE(Download({Bundle("code.bundle")}).Succeeded());
  std::string bytes = ReadFile(Cached("code.bundle"));
  // The size stays the same, so the damage shows only when the cached file's digest is compared
  // with the catalog.
  bytes[10] ^= 0x20;
  WriteFile(Cached("code.bundle"), bytes);

  auto module = ContentCatalog::LoadAssets<engine::TextAsset>(CatalogKey("HotUpdateDlls"));
  ASSERT_TRUE(Finish(module));
  ASSERT_TRUE(module.Succeeded()) << module.Error();
  EXPECT_EQ(module.Result().at(0)->bytes, "game module");
  // One request filled the cache at the start of the test, and the second replaced the damaged
  // copy during the load.
  EXPECT_EQ(Server().RequestCount("/code.bundle"), 2u);
  EXPECT_EQ(engine::Sha256HexOfFile(Cached("code.bundle")).Value(),
            Bundle("code.bundle")->SizeData()->sha256);
  ASSERT_FALSE(ConsoleWarnings().empty());
  EXPECT_NE(ConsoleWarnings()[0].find("downloading it again"), std::string::npos) << ConsoleWarnings()[0];
}

TEST_F(CatalogDownload, TheIdentifierHookRewritesAddressesBeforeTheyAreFetched) {
  std::string d = StandardDescription();
  // The 39 characters replaced are exactly the length of the text searched for, so the two must
  // change together. In the raw string the double back-slash is a JSON escape and yields one
  // back-slash in the location.
  d.replace(d.find(R"({"name": "code.bundle", "remote": true,)"), 39,
            R"({"name": "code.bundle", "remote": true, "location": "{RemoteContentBase}\\code.bundle",)");
  Build(d, StandardFiles());
  // SetUp has already initialised with the standard catalog; without a reset the rebuilt one would
  // not be read.
  ContentCatalog::ResetForTests();
  Configure();
  InitializeOrFail();
  const auto& code = *Bundle("code.bundle");
  EXPECT_EQ(code.InternalId(), Server().BaseUrl() + "\\code.bundle");

  auto plain = Download({Bundle("code.bundle")});
  EXPECT_EQ(plain.Status(), OperationStatus::Failed) << "the server has no path with a back-slash";
  ContentCatalog::Release(plain);

  // The hook works on a copy and returns it, so the location keeps its own id and the changed
  // address is what ResolveInternalId gives. For example, a base followed by \code.bundle becomes
  // the same base followed by /code.bundle.
  ContentCatalog::SetInternalIdTransform([](const engine::Location& l) {
    std::string id = l.InternalId();
    std::replace(id.begin(), id.end(), '\\', '/');
    return id;
  });
  EXPECT_EQ(ContentCatalog::ResolveInternalId(code), Server().Url("/code.bundle"));
  auto rewritten = Download({Bundle("code.bundle")});
  EXPECT_TRUE(rewritten.Succeeded()) << rewritten.Error();
}

TEST_F(CatalogDownload, BundlesComeOverHttpsFromAServerTheCaBundleTrusts) {
  testserver::LoopbackServer secure({.root = ServedFolder(), .https = true});
  secure.Start();
  ContentCatalog::ResetForTests();
  Configure();
  // Points the remote base at the secure server before the initialisation, so that the bundle
  // addresses lead there.
  ContentCatalog::SetVariable("RemoteContentBase", secure.BaseUrl());
  InitializeOrFail();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. It guards the rest of the test, as a plain http address would never touch certificates.
  ASSERT_EQ(Bundle("code.bundle")->InternalId().rfind("https://", 0), 0u);

  auto untrusted = Download({Bundle("code.bundle")});
  EXPECT_EQ(untrusted.Status(), OperationStatus::Failed);
  ContentCatalog::Release(untrusted);

  engine::HttpClient::SetCaBundle(secure.CertificateFile().string());
  auto trusted = Download({Bundle("code.bundle")});
  EXPECT_TRUE(trusted.Succeeded()) << trusted.Error();
  // Two downloads were tried but one request was counted: the first attempt failed before the
  // server received a request for the bundle.
  EXPECT_EQ(secure.RequestCount("/code.bundle"), 1u);
}

}  // namespace
}  // namespace catalogtest

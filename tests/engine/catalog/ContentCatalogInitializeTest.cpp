// Initialisation: the shipped catalog, its signature, the cached update, and operations started
// before the catalog is ready.
#include <gtest/gtest.h>

#include "engine/catalog/ContentCatalog.h"
#include "tests/engine/catalog/CatalogFixture.h"

namespace catalogtest {
namespace {

using engine::ContentCatalog;
using engine::OperationStatus;

// Adds no SetUp of its own, because the tests differ in what they build, damage or configure
// before the initialisation.
class CatalogInitialize : public CatalogTest {};

TEST_F(CatalogInitialize, ReadsTheShippedCatalogInTheFirstFrameAfterTheCall) {
  BuildStandard();
  Configure();
  // Passing false keeps the handle alive after completion so its status and error can be read; the
  // test then has to release it itself.
  auto init = ContentCatalog::Initialize(false);
  EXPECT_FALSE(init.IsDone());  // never within the call
  engine::Engine::Step();
  ASSERT_TRUE(init.IsDone());
  ASSERT_EQ(init.Status(), OperationStatus::Succeeded) << init.Error();
  EXPECT_TRUE(ContentCatalog::IsInitialized());
  ContentCatalog::Release(init);
  EXPECT_FALSE(init.IsValid());

  auto locators = ContentCatalog::Locators();
  ASSERT_EQ(locators.size(), 1u);
  EXPECT_EQ(locators[0]->Id(), "main");
  EXPECT_EQ(locators[0]->Remote()->hash, Server().Url("/catalog.hash"));
  auto code = locators[0]->Locate(engine::CatalogKey("code.bundle"));
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(code[0]->InternalId(), Server().Url("/code.bundle"));  // placeholder filled in
  // Once the handle is released nothing may stay open, so the finished initialisation no longer
  // counts.
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
}

TEST_F(CatalogInitialize, AutoReleasedHandlesAreInvalidOnceDone) {
  BuildStandard();
  Configure();
  auto init = ContentCatalog::Initialize();
  bool called = false;
  // With automatic release the callback is the place to learn the outcome, since the handle is
  // already invalid when Step returns.
  init.AddCompleted([&](const engine::OperationHandle& h) { called = h.Succeeded(); });
  engine::Engine::Step();
  EXPECT_TRUE(called);
  EXPECT_FALSE(init.IsValid());
  EXPECT_TRUE(ContentCatalog::IsInitialized());
}

TEST_F(CatalogInitialize, RefusesAShippedCatalogThatIsNotSignedForThePlayersKey) {
  BuildStandard();
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* error;
  };
  const Case cases[] = {
      {"catalog changed after signing",
       [&] {
         auto text = ReadFile(CatalogFolder() / "catalog.json");
         // Both words have five letters and the JSON stays well formed, so it is the signature
         // check that has to object.
         text.replace(text.find("Texts"), 5, "Textz");
         WriteFile(CatalogFolder() / "catalog.json", text);
       },
       "does not match"},
      {"signature missing", [&] { std::filesystem::remove(CatalogFolder() / "catalog.json.sig"); },
       "no signature"},
      {"signed by another key",
       [&] {
         // The signature made here is genuine and fits the text, but belongs to a pair the player
         // was not configured with.
         auto other = catalogtool::GenerateKeyPair().Value();
         auto text = ReadFile(CatalogFolder() / "catalog.json");
         WriteFile(CatalogFolder() / "catalog.json.sig",
                   catalogtool::SignCatalog(other.privatePem, text).Value());
       },
       "does not match"},
      {"no catalog", [&] { std::filesystem::remove(CatalogFolder() / "catalog.json"); }, "Cannot read"},
  };
  for (const auto& c : cases) {
    // Each turn forgets the last attempt, rebuilds intact files and then damages them. The damage
    // must follow the build, which would otherwise write over it, and must come before the
    // initialisation that reads the files.
    ContentCatalog::ResetForTests();
    BuildStandard();
    c.damage();
    Configure();
    auto init = ContentCatalog::Initialize(false);
    ASSERT_TRUE(Finish(init)) << c.what;
    EXPECT_EQ(init.Status(), OperationStatus::Failed) << c.what;
    EXPECT_NE(init.Error().find(c.error), std::string::npos) << c.what << ": " << init.Error();
    // A refused catalog must leave no trace: neither the initialised state nor a locator through
    // which its content could be found.
    EXPECT_FALSE(ContentCatalog::IsInitialized()) << c.what;
    EXPECT_TRUE(ContentCatalog::Locators().empty()) << c.what;
  }

  ContentCatalog::ResetForTests();
  BuildStandard();
  auto unkeyed = ContentCatalog::Initialize(false);  // no public key configured
  ASSERT_TRUE(Finish(unkeyed));
  EXPECT_NE(unkeyed.Error().find("no catalog public key"), std::string::npos) << unkeyed.Error();
}

TEST_F(CatalogInitialize, ALoadBeforeInitialiseWaitsForTheInitialisationItStarts) {
  BuildStandard();
  Configure();
  // Nothing has called Initialize at this point. The load starts it and continues once the catalog
  // is ready, so the caller sees a single operation that takes longer.
  auto load = ContentCatalog::LoadAssets<engine::TextAsset>(engine::CatalogKey("hello"));
  ASSERT_TRUE(Finish(load));
  ASSERT_TRUE(load.Succeeded()) << load.Error();
  EXPECT_EQ(load.Result().at(0)->bytes, "Hello");
  EXPECT_TRUE(ContentCatalog::IsInitialized());
  // The initialisation the load started counts as an operation until it released itself.
  EXPECT_EQ(ContentCatalog::OperationCount(), 1u);
  ContentCatalog::Release(load);
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
}

TEST_F(CatalogInitialize, ALoadFailsWithTheReasonWhenInitialisationFails) {
  BuildStandard();
  std::filesystem::remove(CatalogFolder() / "catalog.json.sig");
  Configure();
  auto load = ContentCatalog::LoadSprite("logo");
  ASSERT_TRUE(Finish(load));
  EXPECT_EQ(load.Status(), OperationStatus::Failed);
  // The error has two layers, both checked: that the initialisation failed, and the reason
  // underneath it.
  EXPECT_NE(load.Error().find("could not initialise"), std::string::npos) << load.Error();
  EXPECT_NE(load.Error().find("no signature"), std::string::npos) << load.Error();

  // A later initialisation tries again and can succeed.
  BuildStandard();
  // The rebuild has brought the signature back. There is no reset in between, so this shows that a
  // failed initialisation does not block a later one.
  InitializeOrFail();
}

TEST_F(CatalogInitialize, ACachedCatalogThatFailsItsCheckIsRemovedAndTheShippedOneUsed) {
  BuildStandard();
  std::filesystem::create_directories(CacheFolder() / "catalogs");
  auto cached = CacheFolder() / "catalogs" / "main.json";
  // The added space leaves the JSON valid but changes the signed bytes, while the signature copied
  // next to it is the real one of the shipped catalog. The cached pair therefore fails on its
  // signature and not on its format.
  WriteFile(cached, ReadFile(CatalogFolder() / "catalog.json") + " ");
  WriteFile(CacheFolder() / "catalogs" / "main.json.sig", ReadFile(CatalogFolder() / "catalog.json.sig"));
  Configure();
  InitializeOrFail();
  EXPECT_FALSE(std::filesystem::exists(cached));
  // One warning and a successful initialisation: a bad cached catalog is reported but does not
  // stop the start, because the shipped catalog takes its place.
  ASSERT_EQ(ConsoleWarnings().size(), 1u);
  EXPECT_NE(ConsoleWarnings()[0].find("was refused and removed"), std::string::npos) << ConsoleWarnings()[0];
  EXPECT_FALSE(ContentCatalog::Locators().at(0)->Locate(engine::CatalogKey("hello")).empty());
}

TEST_F(CatalogInitialize, OperationsStillAdvanceAfterTheEngineDroppedEveryFrameHook) {
  BuildStandard();
  Configure();
  // Changes a copy of the current settings, so what Configure set before stays in force, and hands
  // it back before the initialisation. With the folders given explicitly, the load after the reset
  // can still find its bundle.
  auto settings = ContentCatalog::Settings();
  settings.shippedFolder = CatalogFolder();  // the engine reset below forgets its folders
  settings.cacheFolder = CacheFolder();
  ContentCatalog::Configure(settings);
  InitializeOrFail();
  engine::testing::ResetEngineCore();
  auto load = ContentCatalog::LoadSprite("logo");
  // Finishes only if the catalog gets itself advanced by the engine again, since the hooks it had
  // before the reset are gone.
  ASSERT_TRUE(Finish(load));
  EXPECT_TRUE(load.Succeeded()) << load.Error();
}

}  // namespace
}  // namespace catalogtest

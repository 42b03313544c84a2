// The remote content update against content made by the content build tool and served by a
// loopback server: the check's three endings, the size scan, the confirmed download with its
// eased progress and analytics event, and both retry paths. The frame tables are those of
// docs/boot-chain.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Package/PackageConfig.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Culture.h"
#include "engine/core/Engine.h"
#include "engine/core/Scenes.h"
#include "launcher/RemoteContentUpdater.h"
#include "tests/launcher/BootTestSupport.h"

namespace boottest {
namespace {

using engine::ContentCatalog;
using engine::LogType;

// A local bundle, and two remote ones. Keys that must never be queued: the number 77, text keys
// not ending in ".bundle", and text keys ending in ".bundle" that name assets (one of them with
// an identifier starting with "http") rather than bundles.
constexpr const char* kContent = R"({
  "id": "main",
  "remote": {"base": "{RemoteContentBase}"},
  "bundles": [
    {"name": "local.bundle", "assets": [
      {"name": "hello", "type": "text", "file": "hello.txt", "keys": ["hello", 77, "hello.bundle"]}
    ]},
    {"name": "code.bundle", "remote": true, "assets": [
      {"name": "Game.dll", "type": "text", "file": "game.bytes", "keys": ["HotUpdateDlls"]},
      {"name": "https-notes", "type": "text", "file": "notes.txt", "keys": ["notes.bundle"]}
    ]},
    {"name": "blob.bundle", "remote": true, "assets": [
      {"name": "blob", "type": "text", "file": "blob.bin", "keys": ["Blob"]}
    ]}
  ]
})";

// Only local content, and no remote catalog.
constexpr const char* kLocalContent = R"({
  "id": "main",
  "bundles": [{"name": "local.bundle", "assets": [{"name": "hello", "type": "text", "file": "hello.txt"}]}]
})";

// One remote bundle, for the progress.
constexpr const char* kBlobContent = R"({
  "id": "main",
  "remote": {"base": "{RemoteContentBase}"},
  "bundles": [{"name": "blob.bundle", "remote": true,
               "assets": [{"name": "blob", "type": "text", "file": "blob.bin"}]}]
})";

std::vector<std::pair<std::string, std::string>> Files(const std::string& game = "game module") {
  return {
      {"hello.txt", "Hello"}, {"game.bytes", game}, {"notes.txt", "notes"}, {"blob.bin", NoiseBytes(60000)}};
}

int64_t RemoteBytes(const catalogtool::BuildReport& report) {
  int64_t total = 0;
  for (const auto& b : report.catalog.bundles)
    if (b.location.starts_with("http") || b.location.starts_with("{")) total += b.size;
  return total;
}

int64_t SizeOf(const catalogtool::BuildReport& report, const std::string& bundle) {
  for (const auto& b : report.catalog.bundles)
    if (b.name == bundle) return b.size;
  return 0;
}

class RemoteContentUpdaterTest : public BootTest {
 protected:
  // Loads a boot scene with the update panels (all shown, so hiding them shows) and a host for
  // the check, as the boot chain's component hosts it.
  void LoadScene() {
    engine::Scenes::Register("Boot", [this] {
      ui_ = BuildUpdaterUi();
      host_ = engine::Object::Create("Host")->AddComponent<engine::Component>();
    });
    engine::Scenes::Load("Boot");
    engine::Engine::Step();
    ASSERT_NE(ui_.updater, nullptr);
  }

  engine::TaskHandle StartCheck() {
    return host_->StartTask(ui_.updater->CheckUpdate([this] { ++continued_; }));
  }
  // Runs a check to its end.
  void Check() {
    auto check = StartCheck();
    ASSERT_TRUE(StepUntil([&] { return check.Done(); }));
  }

  // Checks, confirms the download and waits for it to fail; the one error line it logged.
  std::string ConfirmAFailingDownload() {
    LoadScene();
    Check();
    EXPECT_TRUE(ui_.Shown(ui_.confirmPanel));
    ClearLog();
    EXPECT_TRUE(ui_.confirmButton->Press());
    EXPECT_TRUE(StepUntil([&] { return ui_.RetryObjectsShown(); }));
    const auto errors = LogLines(LogType::Error);
    EXPECT_EQ(errors.size(), 1u);
    return errors.empty() ? std::string() : errors[0];
  }

  UpdaterUi ui_;
  engine::Component* host_ = nullptr;
  int continued_ = 0;
};

TEST_F(RemoteContentUpdaterTest, FormatFloatWritesTwoDecimalsWithAPointWhateverTheCulture) {
  engine::CultureInfo german;
  german.name = "de-DE";
  german.decimalSeparator = ",";
  german.groupSeparator = ".";
  engine::Culture::SetCurrent(german);
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {12.5f, "12.50"}, {13107200.0f / 1048576.0f, "12.50"},  // the confirm argument of 13,107,200 bytes
      {0.0f, "0.00"},   {1.0f / 3.0f, "0.33"},
      {0.125f, "0.13"},  // an exact tie rounds away from zero
      {0.004f, "0.00"}, {1234567.0f, "1234567.00"},
      {-2.5f, "-2.50"}, {1e20f, "100000002004087734272.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteContentUpdater::FormatFloat(c.value), c.text) << c.value;
}

TEST_F(RemoteContentUpdaterTest, NothingRemoteCallsTheContinuationInsideTheCheckFrameByFrame) {
  Build(kLocalContent, Files());
  ConfigureCatalog();
  LoadScene();
  ClearLog();

  // Frame 0, the call: every panel hidden, the initialisation started.
  auto check = StartCheck();
  EXPECT_FALSE(ui_.Shown(ui_.retryCheckPanel));
  EXPECT_FALSE(ui_.Shown(ui_.confirmPanel));
  EXPECT_FALSE(ui_.Shown(ui_.progressPanel));
  EXPECT_TRUE(ui_.RetryObjectsHidden());
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Initialize content catalog"});

  // Frame 1: initialised; the update check starts.
  engine::Engine::Step();
  EXPECT_EQ(LogLines().back(), "Check for catalog updates");
  EXPECT_FALSE(check.Done());

  // Frame 2: no catalog has updates (no update line), nothing to download, continuation called.
  engine::Engine::Step();
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Initialize content catalog", "Check for catalog updates",
                                                  "Remote bundles to download: 0, bytes: 0"}));
  EXPECT_EQ(continued_, 1);
  EXPECT_TRUE(check.Completed());
  EXPECT_FALSE(ui_.Shown(ui_.confirmPanel));
  EXPECT_FALSE(ui_.Shown(ui_.retryCheckPanel));
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
}

TEST_F(RemoteContentUpdaterTest, RemoteContentAlreadyCachedNeedsNoDownload) {
  Build(kContent, Files());
  ConfigureCatalog();
  LoadScene();
  auto init = ContentCatalog::Initialize(false);
  ASSERT_TRUE(StepUntil([&] { return init.IsDone(); }));
  auto all = ContentCatalog::DownloadDependencies(ContentCatalog::Locators().at(0)->Bundles());
  ASSERT_TRUE(StepUntil([&] { return all.IsDone(); }));
  ASSERT_TRUE(all.Succeeded()) << all.Error();
  ContentCatalog::Release(all);
  ContentCatalog::Release(init);
  ClearLog();

  Check();
  EXPECT_EQ(continued_, 1);
  EXPECT_EQ(CountLines("Remote bundles to download: 0, bytes: 0"), 1u);
  EXPECT_FALSE(ui_.Shown(ui_.confirmPanel));
}

TEST_F(RemoteContentUpdaterTest, UpdatedCatalogIsAppliedAndTheMissingSizeConfirmedThenDownloaded) {
  Build(kContent, Files(), /*ship=*/true, /*serve=*/false);
  auto served = Build(kContent, Files("game module, version 2"), /*ship=*/false, /*serve=*/true);
  ConfigureCatalog();
  SendEventsToServer();
  Wrenfel::Package::PackageConfig::Version = "1.4.2.7";
  LoadScene();
  ClearLog();

  Check();
  const int64_t total = RemoteBytes(served);
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"Initialize content catalog", "Check for catalog updates",
                                      "Update catalogs main", "Remote bundle to download: code.bundle",
                                      "Remote bundle to download: blob.bundle",
                                      "Remote bundles to download: 2, bytes: " + std::to_string(total)}));
  EXPECT_TRUE(ui_.Shown(ui_.confirmPanel));
  EXPECT_EQ(
      ui_.confirmInfo->Args(),
      std::vector<std::string>{RemoteContentUpdater::FormatFloat(static_cast<float>(total) / 1048576.0f)});
  EXPECT_EQ(continued_, 0);  // kept until the download has succeeded

  ASSERT_TRUE(ui_.confirmButton->Press());
  EXPECT_FALSE(ui_.Shown(ui_.confirmPanel));
  EXPECT_TRUE(ui_.Shown(ui_.progressPanel));
  ASSERT_TRUE(StepUntil([&] { return continued_ > 0; }));
  EXPECT_EQ(CountLines("Download remote bundles succeeded"), 1u);
  EXPECT_FALSE(ui_.Shown(ui_.progressPanel));
  EXPECT_FALSE(ui_.updater->GetObject().ActiveSelf());
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
  engine::Engine::Step(5);
  EXPECT_EQ(continued_, 1);

  // The downloaded bundles are the updated catalog's.
  for (const auto& b : ContentCatalog::Locators().at(0)->Bundles())
    EXPECT_EQ(ContentCatalog::BytesToDownload(*b), 0) << b->PrimaryKey();
  ASSERT_TRUE(StepUntil([&] { return !Events().empty(); }));
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "zq_hot_update");
  EXPECT_EQ(events[0]["properties"], (nlohmann::json{{"update_point", "1.4.2.7"}}));
}

TEST_F(RemoteContentUpdaterTest, ProgressEasesTowardTheRealFractionAndNeverBack) {
  auto report = Build(kBlobContent, Files());
  const int64_t size = SizeOf(report, "blob.bundle");
  // Half of the bundle at once, then a pause long enough for many frames at one half.
  const int64_t half = size / 2;
  Server().SetFault("/blob.bundle",
                    {.trickleBytes = static_cast<std::size_t>(half), .trickleIntervalMs = 1500});
  ConfigureCatalog();
  LoadScene();
  Check();
  ASSERT_TRUE(ui_.Shown(ui_.confirmPanel));

  // Frame 0, the press: progress panel shown at 0; the download has not started counting.
  ui_.progressSlider->SetValue(0.7f);
  ui_.progressText->SetText("untouched");
  ASSERT_TRUE(ui_.confirmButton->Press());
  EXPECT_TRUE(ui_.Shown(ui_.progressPanel));
  EXPECT_FALSE(ui_.Shown(ui_.confirmPanel));
  EXPECT_EQ(ui_.progressSlider->Value(), 0.0f);
  EXPECT_EQ(ui_.progressText->Text(), "untouched");  // no total yet: nothing on screen changes

  const std::string totalMb = RemoteContentUpdater::FormatFloat(static_cast<float>(size) / 1048576.0f);
  const std::string halfMb = RemoteContentUpdater::FormatFloat(static_cast<float>(half) / 1048576.0f);
  std::vector<float> shown;
  std::vector<std::string> percents, infos;
  ASSERT_TRUE(StepUntil([&] {
    if (!ui_.Shown(ui_.progressPanel)) return true;
    shown.push_back(ui_.progressSlider->Value());
    percents.push_back(ui_.progressText->Text());
    infos.push_back(ui_.progressInfo->Args().empty() ? "" : ui_.progressInfo->Args()[0]);
    return false;
  }));
  // The first entry is the press itself; from frame 1 on the download counts its bytes.
  shown.erase(shown.begin());
  percents.erase(percents.begin());
  infos.erase(infos.begin());
  ASSERT_GE(shown.size(), 4u);
  // Frame 1 counts what the first pump took in: nothing yet, or already the half on a loaded
  // machine whose server thread ran ahead (then the half's first frame below is this one).
  const std::string atHalfText = halfMb + "MB/" + totalMb + "MB";
  if (infos.front() != atHalfText) {
    EXPECT_EQ(infos.front(), "0.00MB/" + totalMb + "MB");
    EXPECT_EQ(percents.front(), "0%");
  }

  // Each frame at one half eases a tenth of the square of what is left: shown = s + (f - s)^2 / 10,
  // with s the frame before. The half is sent at once, but a loaded machine may take it in over
  // more than one frame, so the frames are picked by the bytes they report.
  const float f = static_cast<float>(half) / static_cast<float>(size);
  const std::string& atHalf = atHalfText;
  std::size_t first = 0;
  while (first < shown.size() && infos[first] != atHalf) ++first;
  ASSERT_LT(first + 2, shown.size());
  const float before = first == 0 ? 0.0f : shown[first - 1];
  if (before == 0.0f) {
    EXPECT_FLOAT_EQ(shown[first], f * f / 10.0f);
    EXPECT_EQ(percents[first], "2%");
  }
  for (std::size_t i = std::max<std::size_t>(first, 1); i < shown.size() && infos[i] == atHalf; ++i) {
    const float lag = f - shown[i - 1];
    EXPECT_FLOAT_EQ(shown[i], shown[i - 1] + lag * lag / 10.0f) << i;
  }
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_GE(shown[i], shown[i - 1]) << i;
    EXPECT_EQ(percents[i], std::to_string(static_cast<int>(shown[i] * 100.0f)) + "%") << i;
  }
  // The panel goes as soon as the download is done, whatever it showed.
  EXPECT_LT(shown.back(), 0.9f);
  EXPECT_EQ(continued_, 1);
}

TEST_F(RemoteContentUpdaterTest, AFailedCatalogStepShowsTheRetryPanelWithItsHandleReleased) {
  struct Case {
    const char* step;
    std::function<void()> breakIt;
  } cases[] = {
      {"Initialize content catalog",
       [this] {
         auto other = catalogtool::GenerateKeyPair();
         engine::CatalogSettings settings = ContentCatalog::Settings();
         settings.publicKey = other.Value().publicPem;
         ContentCatalog::Configure(settings);
       }},
      {"Check for catalog updates", [this] { Server().SetFault("/catalog.hash", {.status = 503}); }},
      {"Update catalogs",
       [this] {
         Build(kContent, Files("changed"), /*ship=*/false, /*serve=*/true);
         Server().SetFault("/catalog.json.sig", {.status = 404});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    TearDown();
    SetUp();
    continued_ = 0;
    Build(kContent, Files());
    ConfigureCatalog();
    c.breakIt();
    LoadScene();
    ClearLog();

    Check();
    const auto errors = LogLines(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(std::string(c.step) + " failed: ")) << errors[0];
    EXPECT_GT(errors[0].size(), std::string(c.step).size() + 9);  // the operation's reason follows
    EXPECT_TRUE(ui_.Shown(ui_.retryCheckPanel));
    EXPECT_FALSE(ui_.Shown(ui_.confirmPanel));
    EXPECT_EQ(CountLines("Remote bundles to download: 0, bytes: 0"), 0u);  // later steps never ran
    EXPECT_EQ(continued_, 0);
    EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
    EXPECT_EQ(ui_.retryCheckButton->ListenerCount(), 1u);
  }
}

TEST_F(RemoteContentUpdaterTest, RetryCheckRunsOneNewCheckPerPressWithTheSameContinuation) {
  Build(kContent, Files());
  ConfigureCatalog();
  Server().SetFault("/catalog.hash", {.status = 503});
  LoadScene();
  Check();
  ASSERT_TRUE(ui_.Shown(ui_.retryCheckPanel));

  // Still failing: the new run fails again and leaves one listener on the button.
  ClearLog();
  ASSERT_TRUE(ui_.retryCheckButton->Press());
  EXPECT_FALSE(ui_.Shown(ui_.retryCheckPanel));  // hidden again while the run goes on
  ASSERT_TRUE(StepUntil([&] { return ui_.Shown(ui_.retryCheckPanel); }));
  EXPECT_EQ(CountLines("Initialize content catalog"), 1u);
  EXPECT_EQ(ui_.retryCheckButton->ListenerCount(), 1u);

  // Mended: one press, one check, which runs on the updater and ends with the confirm panel.
  Server().ClearFaults();
  ClearLog();
  ASSERT_TRUE(ui_.retryCheckButton->Press());
  EXPECT_EQ(ui_.updater->RunningTaskCount(), 1u);
  ASSERT_TRUE(StepUntil([&] { return ui_.Shown(ui_.confirmPanel); }));
  EXPECT_EQ(CountLines("Initialize content catalog"), 1u);
  EXPECT_FALSE(ui_.Shown(ui_.retryCheckPanel));

  // The continuation handed to the first run is the one the download ends with.
  ASSERT_TRUE(ui_.confirmButton->Press());
  ASSERT_TRUE(StepUntil([&] { return continued_ > 0; }));
  EXPECT_EQ(continued_, 1);
}

TEST_F(RemoteContentUpdaterTest, AFailedDownloadOffersARetryOfTheSameQueue) {
  Build(kContent, Files());
  ConfigureCatalog();
  SendEventsToServer();
  Server().SetFault("/blob.bundle", {.status = 500});
  const std::string error = ConfirmAFailingDownload();
  EXPECT_TRUE(error.starts_with("Download remote bundles failed: ")) << error;
  EXPECT_TRUE(ui_.Shown(ui_.progressPanel));  // the retry objects sit over it
  EXPECT_FALSE(ui_.Shown(ui_.confirmPanel));
  EXPECT_TRUE(ui_.updater->GetObject().ActiveSelf());
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
  EXPECT_EQ(continued_, 0);
  EXPECT_EQ(CountLines("Download remote bundles succeeded"), 0u);

  // The retry downloads again without a new scan, and the confirm panel never returns.
  Server().ClearFaults();
  ClearLog();
  ASSERT_TRUE(ui_.retryDownloadButton->Press());
  EXPECT_TRUE(ui_.RetryObjectsHidden());
  bool confirmSeen = false;
  ASSERT_TRUE(StepUntil([&] {
    confirmSeen = confirmSeen || ui_.Shown(ui_.confirmPanel);
    return continued_ > 0;
  }));
  EXPECT_FALSE(confirmSeen);
  EXPECT_EQ(continued_, 1);
  EXPECT_EQ(CountLines("Download remote bundles succeeded"), 1u);
  for (const auto& line : LogLines()) EXPECT_FALSE(line.starts_with("Remote bundle")) << line;
  EXPECT_EQ(Server().RequestCount("/blob.bundle"), 2u);
  EXPECT_EQ(Server().RequestCount("/code.bundle"), 1u);  // arrived the first time, kept in the cache
  ASSERT_TRUE(StepUntil([&] { return !Events().empty(); }));
  EXPECT_EQ(EventNames(), std::vector<std::string>{"zq_hot_update"});
}

TEST_F(RemoteContentUpdaterTest, ABundleServerThatStallsEndsInTheRetryPanel) {
  Build(kContent, Files());
  engine::CatalogSettings settings;
  settings.publicKey = Keys().publicPem;
  settings.variables["RemoteContentBase"] = Server().BaseUrl();
  settings.catalogRequestTimeoutSeconds = 10;
  settings.bundleRequestTimeoutSeconds = 0;  // as the player runs: no limit on the whole transfer
  settings.stallSeconds = 1;
  engine::ContentCatalog::Configure(settings);
  // A first piece of the body, then nothing while the connection stays open.
  Server().SetFault("/blob.bundle", {.trickleBytes = 64, .trickleIntervalMs = 600000});
  const std::string error = ConfirmAFailingDownload();
  EXPECT_TRUE(error.starts_with("Download remote bundles failed: ")) << error;
  EXPECT_EQ(continued_, 0);
}

TEST_F(RemoteContentUpdaterTest, TheUpdatersDestructionEndsAHostedCheckAndDisarmsItsButtons) {
  Build(kContent, Files());
  ConfigureCatalog();
  LoadScene();
  auto check = StartCheck();
  engine::DestroyImmediate(&ui_.updater->GetObject());
  ASSERT_TRUE(StepUntil([&] { return check.Done(); }));
  EXPECT_EQ(continued_, 0);
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
  ui_.confirmButton->Invoke();  // its listener finds no updater and does nothing
  engine::Engine::Step();
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
}

}  // namespace
}  // namespace boottest

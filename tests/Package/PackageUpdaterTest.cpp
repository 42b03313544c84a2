// The package update: the comparison, the version rules, the commit and what the update tells
// the loading screen.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/Package/PackageUpdaterFixture.h"

namespace Wrenfel::Package::testing {
namespace {

using engine::LogType;

class PackageUpdaterUpdateTest : public PackageUpdaterTest {
 protected:
  void SetUp() override {
    PackageUpdaterTest::SetUp();
    paths_ = PathsInDistinctPackages(5);
    ASSERT_EQ(paths_.size(), 5u);
    local_ = Install({{paths_[0], "a1"}, {paths_[1], "b1"}, {paths_[2], "c1"}}, "1.4.2.1");
    PackageConfig::Version = "before";  // only a finished update changes it
  }

  std::string Package(size_t i) const { return PackageOf(paths_[i]); }

  // An update whose runner tasks are stopped while a download is under way and none has ended.
  std::optional<bool> UpdateStoppingTheRunnerDuringTheDownloads() {
    // Stays empty until the update calls back. An update that never reports therefore returns
    // nullopt, which differs from the false that the callers expect.
    std::optional<bool> result;
    auto* host = engine::Object::Create("TestHost")->AddComponent<TaskHost>();
    host->StartTask(PackageUpdater::UpdatePackage([&](bool ok) { result = ok; }));
    EXPECT_TRUE(
        StepUntil([] { return engine::HttpClient::ActiveCount() > 0 && PackageNotify::Progress() == 0.2f; }));
    // Progress is still 0.2 here, the value reported before the first package ends, so the reset
    // hits downloads that are running. The update itself runs on another host and must still
    // notice the stop and report.
    CoroutineRunner::Instance()->Reset();
    EXPECT_TRUE(StepUntil([&] { return result.has_value(); }, "the update's report", {5000}));
    return result;
  }

  // The local set on the server again: the same bytes, so the same manifest digest.
  void PublishLocal() { Publish({{paths_[0], "a1"}, {paths_[1], "b1"}, {paths_[2], "c1"}}, "1.4.2.1"); }

  std::vector<std::string> paths_;
  Pack::PackSummary local_;
  engine::testing::ConsoleCapture console_;
};

TEST_F(PackageUpdaterUpdateTest, ANewerSetIsCommittedAndTakesEffect) {
  // Updated, unchanged but missing locally, new twice, and dropped: four downloads.
  Pack::PackSummary remote =
      Publish({{paths_[0], "a2"}, {paths_[1], "b1"}, {paths_[3], "d2"}, {paths_[4], "e2"}}, "1.4.2.2");
  // Package 1 has the same content in both sets, so comparing the manifests alone would not fetch
  // it. Only the missing file makes it the fourth download.
  fs::remove(PackageRoot() / Package(1));
  EXPECT_EQ(PackageLoader::ReadAllText(paths_[0]), "a1");  // cached before the update

  EXPECT_EQ(Update(), true);

  EXPECT_TRUE(Holds(remote));
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_EQ(PackageLoader::ReadAllText(paths_[0]), "a2");
  EXPECT_EQ(PackageLoader::ReadAllText(paths_[3]), "d2");
  EXPECT_EQ(PackageConfig::Version, "1.4.2.2");
  EXPECT_EQ(versions_, (std::vector<std::string>{"1.4.2.1", "1.4.2.2"}));
  EXPECT_EQ(tips_, (std::vector<std::string>{"Checking for updates", "Updating to 1.4.2.2"}));
  // The downloads share the range from 0.2 to 1.0. With four of them each adds 0.25 * 0.8 = 0.2,
  // giving 0.4, 0.6, 0.8 and 1.0, followed by a separate 1.0 at the end. The values are built by
  // repeated float addition because the vectors are compared exactly, and another order of
  // arithmetic could differ in the last bit.
  std::vector<float> progress{0.2f};
  for (int i = 0; i < 4; ++i) progress.push_back(progress.back() + (1.0f / 4.0f) * 0.8f);
  progress.push_back(1.0f);
  EXPECT_EQ(progress_, progress);
  EXPECT_EQ(PackageRequests(), 4u);
  EXPECT_EQ(console_.Count(LogType::Log, "Update package " + Package(0) + ": " +
                                             *local_.manifest.FindHash(Package(0)) + " > " +
                                             *remote.manifest.FindHash(Package(0))),
            1u);
  EXPECT_EQ(console_.Count(LogType::Log, "Missed package " + Package(1)), 1u);
  EXPECT_EQ(console_.Count(LogType::Log, "New package " + Package(3)), 1u);
  EXPECT_EQ(console_.Count(LogType::Log, "New package " + Package(4)), 1u);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PackageUpdaterUpdateTest, AListenerThatThrowsAfterTheCommitDoesNotUndoTheSuccess) {
  Pack::PackSummary remote = Publish({{paths_[0], "a2"}, {paths_[1], "b1"}, {paths_[2], "c1"}}, "1.4.2.2");
  // The listener lets the opening 0.2 pass and throws only at 1.0. The update must still return
  // true, with the new version and the new content in effect.
  PackageNotify::OnProgressChanged.Add([](float value) {
    if (value == 1.0f) throw std::runtime_error("loading screen gone");
  });

  EXPECT_EQ(Update(), true);

  EXPECT_TRUE(Holds(remote));
  EXPECT_EQ(PackageConfig::Version, "1.4.2.2");
  EXPECT_EQ(PackageLoader::ReadAllText(paths_[0]), "a2");
}

TEST_F(PackageUpdaterUpdateTest, MatchingDigestsAndIntactFilesDownloadNothing) {
  PublishLocal();
  const fs::path manifest = DataFolder() / "Packages.manifest";
  // Moving the time back an hour makes a rewrite of the manifest visible, even on a file system
  // with coarse timestamps.
  const auto written = fs::last_write_time(manifest) - std::chrono::hours(1);
  fs::last_write_time(manifest, written);

  EXPECT_EQ(Update(), true);

  EXPECT_EQ(server_->Requests().size(), 1u);  // the digest only
  EXPECT_EQ(fs::last_write_time(manifest), written);
  EXPECT_TRUE(Holds(local_));
  // With no downloads there are no steps between the opening 0.2 and the final 1.0.
  EXPECT_EQ(progress_, (std::vector<float>{0.2f, 1.0f}));
  EXPECT_EQ(versions_, (std::vector<std::string>{"1.4.2.1", "1.4.2.1"}));
  EXPECT_EQ(PackageConfig::Version, "1.4.2.1");
}

// With matching digests the remote manifest is the manifest file read again, not the manifest in
// force: a package the file lists and the manifest in force lacks is new, and the commit puts the
// file's manifest in force.
TEST_F(PackageUpdaterUpdateTest, MatchingDigestsCompareWithTheManifestFileNotTheOneInForce) {
  PublishLocal();
  PackageManifest inForce = local_.manifest;
  // Only the copy in memory loses package 2; the manifest file and the package itself stay on
  // disk. The size check that follows makes sure that exactly one entry went, since a name that
  // matched nothing would leave the test without a difference to find.
  std::erase_if(inForce.PackageHash, [&](const auto& entry) { return entry.first == Package(2); });
  ASSERT_EQ(inForce.PackageHash.size() + 1, local_.manifest.PackageHash.size());
  PackageLoader::PackageManifest = inForce;

  EXPECT_EQ(Update(), true);

  EXPECT_EQ(console_.Count(LogType::Log, "New package " + Package(2)), 1u);
  EXPECT_TRUE(Holds(local_));  // the file's manifest in force, the file itself as it was
}

TEST_F(PackageUpdaterUpdateTest, ATipsKeyWithoutTextGivesNoTips) {
  const Pack::PackFile blank{"Locales/blank.json", R"({"CheckPackageUpdate": null, "UpdatePackage": null})"};
  local_ = Install({{paths_[0], "a1"}, blank}, "1.4.2.1");
  PackageLoader::Reset();  // the archives opened before the new set was written
  Locale::Localization::SetLocaleCode("blank");
  // Guards the test's premise: if the code had not taken effect, the tips would come from another
  // locale and say nothing about null texts.
  ASSERT_EQ(Locale::Localization::LocaleCode(), "blank");
  Publish({{paths_[0], "a2"}, blank}, "1.4.2.2");

  EXPECT_EQ(Update(), true);

  // Both tips are still announced, one for the check and one for the update, but neither carries a
  // text.
  EXPECT_EQ(tips_, (std::vector<std::string>{"<unset>", "<unset>"}));
}

// The server offers the same set, so the digests match and only a check of the local files can
// reveal the harm. The second case relies on the first having restored the package, which
// Holds(local_) confirms.
TEST_F(PackageUpdaterUpdateTest, MissingOrDamagedLocalFilesAreFetchedAgain) {
  PublishLocal();
  const fs::path file = PackageRoot() / Package(2);
  struct Case {
    const char* what;
    std::function<void()> harm;
    std::string line;
  };
  for (const Case& c : {Case{"deleted", [&] { fs::remove(file); }, "Missed package " + Package(2)},
                        Case{"altered", [&] { WriteFile(file, "not the package"); },
                             "Corrupted package " + Package(2) + ": " + Hash::MD5Sum("not the package") +
                                 " > " + *local_.manifest.FindHash(Package(2))}}) {
    SCOPED_TRACE(c.what);
    c.harm();
    server_->ClearRecords();
    corrupted_.clear();
    console_.Clear();

    EXPECT_EQ(Update(), true);

    EXPECT_TRUE(Holds(local_));
    EXPECT_EQ(PackageRequests(), 1u);
    EXPECT_EQ(server_->RequestCount("/Packages/" + Package(2)), 1u);
    // The package list comes from the local manifest file when the digests match, so the remote
    // manifest is never requested.
    EXPECT_EQ(server_->RequestCount("/Packages.manifest"), 0u);
    EXPECT_EQ(console_.Count(LogType::Log, c.line), 1u);
    // A deleted file is only logged as missed. The corruption notice is for a file that exists
    // with the wrong digest, and it carries the path and the digest found.
    if (std::string(c.what) == "altered") {
      EXPECT_EQ(corrupted_, (std::vector<std::pair<std::string, std::string>>{
                                {file.string(), Hash::MD5Sum("not the package")}}));
    } else {
      EXPECT_TRUE(corrupted_.empty());
    }
  }
}

TEST_F(PackageUpdaterUpdateTest, VersionRulesDecideWhetherARemoteSetApplies) {
  struct Case {
    std::string appVersion;
    std::string version;
    bool applied;
  };
  for (const Case& c :
       {Case{"1.4.2", "1.4.2.0", false}, Case{"1.4.2", "1.4.1.9", false}, Case{"1.4.3", "1.4.2.2", false},
        Case{"1.4.1", "1.4.2.2", false}, Case{"1.4.2.0", "1.4.2.2", false}, Case{"1.4.2", "1.4.2.1", true}}) {
    SCOPED_TRACE(c.appVersion + " " + c.version);
    // An applied set would change the starting point of the next row, so each row installs the
    // local set again. Its content is that of SetUp, which is why local_ still describes it.
    Install({{paths_[0], "a1"}, {paths_[1], "b1"}, {paths_[2], "c1"}}, "1.4.2.1");
    PackageConfig::Version = "unset";
    Pack::PackSummary remote = Publish({{paths_[0], "a3"}, {paths_[1], "b1"}, {paths_[2], "c1"}}, c.version,
                                       {c.appVersion, c.version, kOptions.saltPrefix});
    server_->ClearRecords();
    progress_.clear();
    versions_.clear();
    console_.Clear();

    // Refusing a remote set is no failure: the update reports true, progress ends at 1.0 and the
    // local set stays in use.
    EXPECT_EQ(Update(), true);

    EXPECT_EQ(PackageRequests(), c.applied ? 1u : 0u);
    EXPECT_TRUE(Holds(c.applied ? remote : local_));
    EXPECT_EQ(progress_.back(), 1.0f);
    EXPECT_EQ(PackageConfig::Version, c.applied ? c.version : "1.4.2.1");
    EXPECT_EQ(versions_, (std::vector<std::string>{"1.4.2.1", c.applied ? c.version : "1.4.2.1"}));
    // Each refusal logs this one line, also when the app version was the reason. The text has to
    // match the logged one letter for letter.
    EXPECT_EQ(console_.Count(LogType::Log, "Local pacakge version is greater, skip update"),
              c.applied ? 0u : 1u);
  }
}

// The remaining two packages are unchanged, so the download list is empty. The commit must run all
// the same, or package 2 and the old manifest would stay.
TEST_F(PackageUpdaterUpdateTest, APackageNoLongerListedIsRemovedAlsoWhenNothingIsDownloaded) {
  Pack::PackSummary remote = Publish({{paths_[0], "a1"}, {paths_[1], "b1"}}, "1.4.2.2");

  EXPECT_EQ(Update(), true);

  EXPECT_EQ(PackageRequests(), 0u);
  EXPECT_TRUE(Holds(remote));
  EXPECT_FALSE(fs::exists(PackageRoot() / Package(2)));
}

TEST_F(PackageUpdaterUpdateTest, AnUnusableRemoteManifestFailsBeforeAnyDownload) {
  // Builds a manifest that is valid apart from its single package name. Its version is newer than
  // the local one, so the version rules give no reason to skip it.
  auto manifestWith = [](const std::string& name) {
    return R"({"AppVersion": "1.4.2", "Version": "1.4.2.2", "PackageHash": {")" + name + R"(": "0123"}})";
  };
  struct Case {
    std::string text;
    std::string error;
  };
  // The name cases sit close to the accepted form: uppercase instead of lowercase, 39 characters
  // instead of 40, and a full name with a suffix. The path with parent folders would lead out of
  // the package folder.
  for (const Case& c :
       {Case{"not json", "Package manifest check failed: Packages.manifest is not JSON"},
        Case{"null", "Package manifest check failed: Packages.manifest is not a JSON object"},
        Case{manifestWith("../../outside"),
             "Package manifest check failed: Packages.manifest lists \"../../outside\""},
        Case{manifestWith(std::string(40, 'A')), "which is not a package file name"},
        Case{manifestWith(std::string(39, 'a')), "which is not a package file name"},
        Case{manifestWith(std::string(40, 'a') + ".tmp"), "which is not a package file name"},
        Case{R"({"AppVersion": "1.4.2", "Version": "1.4.2.2", "PackageHash": []})", "is not an object"},
        // Nested 100,000 deep, members after it: once a stack overflow in the download's parse.
        Case{R"({"Extra": )" + std::string(100000, '[') + std::string(100000, ']') +
                 R"(, "AppVersion": "1.4.2", "Version": "1.4.2.2", "PackageHash": {}})",
             "Package manifest check failed: Packages.manifest is nested deeper than 32 levels"}}) {
    SCOPED_TRACE(c.text);
    WriteFile(serverRoot_ / "Packages.manifest", c.text);
    // The digest is taken from the unusable text itself, so the manifest arrives as a correct
    // download and the refusal must come from reading its content.
    WriteFile(serverRoot_ / "Packages.manifest.hash", Hash::MD5Sum(c.text));
    server_->ClearRecords();
    errors_.clear();
    tips_.clear();

    EXPECT_EQ(Update(), false);

    EXPECT_EQ(PackageRequests(), 0u);
    EXPECT_TRUE(Holds(local_));
    EXPECT_EQ(tips_.back(), "error: No package manifest");
    // Two errors are reported for each case, and the first one names the reason.
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_NE(errors_[0].find(c.error), std::string::npos) << errors_[0];
    // One case lists a name ending in .tmp, and no file of that name may appear in the package
    // folder.
    EXPECT_FALSE(fs::exists(PackageRoot() / (std::string(40, 'a') + ".tmp")));
  }
}

TEST_F(PackageUpdaterUpdateTest,
       AMissingLocalManifestOrAMalformedRemoteVersionEndsTheUpdateWithFalseBeforeAnyDownload) {
  Publish({{paths_[0], "a2"}}, "1.4.2.2");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error;
  };
  // The malformed version has to stay the last case: it overwrites the manifest on the server,
  // which is published only once, before the loop.
  for (const Case& c : {
           Case{"no manifest in force", [] { PackageLoader::PackageManifest.reset(); },
                "no manifest in force"},
           Case{"local manifest file gone", [&] { fs::remove(DataFolder() / "Packages.manifest"); },
                (DataFolder() / "Packages.manifest").string()},
           Case{"malformed remote version",
                [&] {
                  std::string text = R"({"AppVersion": "1.4.2", "Version": "one", "PackageHash": {}})";
                  WriteFile(serverRoot_ / "Packages.manifest", text);
                  WriteFile(serverRoot_ / "Packages.manifest.hash", Hash::MD5Sum(text));
                },
                "Update package failed: "},
       }) {
    SCOPED_TRACE(c.what);
    // The first two cases take away the manifest in force or its file, so the local set is put
    // back before each arrange step.
    local_ = Install({{paths_[0], "a1"}, {paths_[1], "b1"}, {paths_[2], "c1"}}, "1.4.2.1");
    c.arrange();
    errors_.clear();
    server_->ClearRecords();

    EXPECT_EQ(Update(), false);

    EXPECT_EQ(PackageRequests(), 0u);
    EXPECT_EQ(Errors(c.error), 1u) << ::testing::PrintToString(errors_);
    EXPECT_EQ(PackageConfig::Version, "before");
  }
}

TEST_F(PackageUpdaterUpdateTest, WithoutACallbackTheUpdateStillRuns) {
  Pack::PackSummary remote = Publish({{paths_[0], "a2"}}, "1.4.2.2");
  // Run has to bring the task to its end, since without a callback there is no result to look at.
  // The committed set is the evidence that the update did its work.
  ASSERT_TRUE(Run(PackageUpdater::UpdatePackage(nullptr)));
  EXPECT_TRUE(Holds(remote));
}

TEST_F(PackageUpdaterUpdateTest, ADamagedDownloadIsNeverCommitted) {
  Publish({{paths_[0], "a2"}, {paths_[1], "b1"}, {paths_[2], "c1"}}, "1.4.2.2");
  const fs::path served = serverRoot_ / "Packages" / Package(0);
  std::string bytes = ReadFile(served);
  // Flipping one bit keeps the length the same, so only the digest can tell the damage.
  bytes[bytes.size() / 2] ^= 0x01;
  WriteFile(served, bytes);

  EXPECT_EQ(Update(), false);

  EXPECT_TRUE(Holds(local_));
  // Each of the three attempts got the same damaged bytes.
  EXPECT_EQ(Errors("Download " + server_->Url("/Packages/" + Package(0)) +
                   " failed: the bytes are damaged: " + Hash::MD5Sum(bytes)),
            3u);
  // The count is per package, not per attempt: the three failed attempts add up to a single failed
  // download, as packages 1 and 2 are unchanged.
  EXPECT_EQ(Errors("Update package failed: success=0, failed=1"), 1u);
  EXPECT_EQ(PackageConfig::Version, "before");
}

TEST_F(PackageUpdaterUpdateTest, ADownloadCutShortWithoutAnErrorIsTriedAgain) {
  Pack::PackSummary remote = Publish({{paths_[0], "a2"}, {paths_[1], "b1"}, {paths_[2], "c1"}}, "1.4.2.2");
  const std::string path = "/Packages/" + Package(0);
  const std::string bytes = ReadFile(serverRoot_ / "Packages" / Package(0));
  int served = 0;
  // The first answer declares and sends only half the file: a complete transfer of wrong bytes.
  server_->AddHandler(path, [&](const testserver::RecordedRequest&) {
    // The handler holds the counter and the bytes by reference, so both must outlive the update.
    // The first request gets half of the bytes with status 200, and each later one gets the whole
    // file.
    return testserver::Reply{200, ++served == 1 ? bytes.substr(0, bytes.size() / 2) : bytes,
                             "application/octet-stream"};
  });

  EXPECT_EQ(Update(), true);

  EXPECT_TRUE(Holds(remote));
  EXPECT_EQ(served, 2);
  EXPECT_EQ(Errors("Download " + server_->Url(path) + " failed: the bytes are damaged"), 1u);
}

TEST_F(PackageUpdaterUpdateTest, StoppingTheRunnerDuringTheDownloadsFailsTheUpdate) {
  // Only package 0 differs from the local set. It is the sole download, and while it trickles in
  // no other package can end and move progress past 0.2.
  Publish({{paths_[0], std::string(200000, 'x')}, {paths_[1], "b1"}, {paths_[2], "c1"}}, "1.4.2.2");
  server_->SetFault("/Packages/" + Package(0), {.trickleBytes = 100, .trickleIntervalMs = 20});
  EXPECT_EQ(UpdateStoppingTheRunnerDuringTheDownloads(), false);
  EXPECT_EQ(Errors("Download of package " + Package(0) + " ended without a result"), 1u);
  EXPECT_TRUE(Holds(local_));
}

TEST_F(PackageUpdaterUpdateTest, StoppingTheRunnerFailsTheDownloadsNoLaneHasTakenYet) {
  // One lane: one package trickles in, the other two wait for the lane.
  PackageConfig::MaxParallelDownloads = 1;
  Publish({{paths_[0], std::string(200000, 'x')}, {paths_[1], "b2"}, {paths_[2], "c2"}}, "1.4.2.2");
  server_->SetFault("/Packages/" + Package(0), {.trickleBytes = 100, .trickleIntervalMs = 20});
  EXPECT_EQ(UpdateStoppingTheRunnerDuringTheDownloads(), false);
  // All three packages changed, so each must be reported exactly once, including those that were
  // still waiting when the runner stopped.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(Errors("Download of package " + Package(i) + " ended without a result"), 1u) << i;
  EXPECT_TRUE(Holds(local_));
}

}  // namespace
}  // namespace Wrenfel::Package::testing

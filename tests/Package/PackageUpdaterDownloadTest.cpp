// The download layer of the package update: attempts per base, bases in order, the package file
// with its digest, and the manifest fetched only when its digest differs.
#include <gtest/gtest.h>

#include "tests/Package/PackageUpdaterFixture.h"

namespace Wrenfel::Package::testing {
namespace {

using Peer = PackageUpdaterTestPeer;

class PackageUpdaterDownloadTest : public PackageUpdaterTest {};

TEST_F(PackageUpdaterDownloadTest, EachBaseGetsTheRetryCountAsAttemptsWithOneFramePauses) {
  struct Case {
    int retryCount;
    size_t attempts;
  };
  // The count is the total number of attempts, not the extra ones: 3 gives three requests. Zero
  // and negative counts still give one, so 0 and -2 both expect a single request.
  for (Case c : {Case{3, 3}, Case{1, 1}, Case{0, 1}, Case{-2, 1}}) {
    SCOPED_TRACE(c.retryCount);
    PackageConfig::DownloadRetryCount = c.retryCount;
    server_->ClearRecords();
    tips_.clear();
    tipFrames_.clear();
    errors_.clear();
    int reports = 0;
    // A missing file is an error status, which is retried like a lost connection.
    ASSERT_TRUE(Run(Peer::DownloadFile("Packages/missing", [&](engine::HttpResponse&) { ++reports; })));
    // The callback is for a good response; a failed download shows by its absence.
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(server_->RequestCount("/Packages/missing"), c.attempts);
    EXPECT_EQ(
        Tips("error: Download " + server_->Url("/Packages/missing") + " failed: HTTP/1.1 404 Not Found"),
        c.attempts);
    // Each failed attempt shows one tip, so strictly rising frame numbers prove that a frame
    // passed between attempts. With one attempt there is nothing to compare.
    for (size_t i = 1; i < tipFrames_.size(); ++i) EXPECT_GT(tipFrames_[i], tipFrames_[i - 1]);
    EXPECT_EQ(Errors("Download: Packages/missing failed"), 1u);
  }
}

TEST_F(PackageUpdaterDownloadTest, TheNextBaseIsTriedAfterEveryAttemptOnOneFailed) {
  testserver::LoopbackServer down;
  down.Start();
  // This base has a path and a trailing slash; the tip expected below shows the file name appended
  // without a second slash.
  std::string downBase = down.BaseUrl() + "/static/";
  // Refuses only after it was started and its URL taken, so the first base is a real address that
  // turns connections away.
  down.SetRefusing(true);
  server_->AddFile("/Packages.manifest.hash", "0123");
  PackageConfig::UpdateUrl = {downBase, server_->BaseUrl()};
  engine::testing::ConsoleCapture console;

  std::vector<std::string> bodies;
  ASSERT_TRUE(Run(Peer::DownloadFile("Packages.manifest.hash",
                                     [&](engine::HttpResponse& r) { bodies.emplace_back(r.Text()); })));

  EXPECT_EQ(bodies, std::vector<std::string>{"0123"});
  // Three is the retry count set by the fixture, spent in full on the first base before the second
  // gets its single request.
  EXPECT_EQ(Tips("error: Download " + downBase + "Packages.manifest.hash failed: "), 3u);
  EXPECT_EQ(console.Count(engine::LogType::Log,
                          "Download: " + server_->Url("/Packages.manifest.hash") + " success"),
            1u);
  EXPECT_EQ(server_->RequestCount("/Packages.manifest.hash"), 1u);
  EXPECT_EQ(Errors("failed"), 3u);  // the three tips; no "Download: ... failed" line
}

TEST_F(PackageUpdaterDownloadTest, WithoutBasesTheFailureIsLoggedAtOnce) {
  PackageConfig::UpdateUrl.clear();
  bool reported = false;
  auto* host = engine::Object::Create("TestHost")->AddComponent<TaskHost>();
  // Started directly rather than through Run, which steps frames: the task has to be complete when
  // StartTask returns, so without bases there is no pause at all.
  engine::TaskHandle handle = host->StartTask(
      Peer::DownloadFile("Packages.manifest", [&](engine::HttpResponse&) { reported = true; }));
  EXPECT_TRUE(handle.Completed());
  EXPECT_FALSE(reported);
  EXPECT_EQ(errors_, std::vector<std::string>{"Download: Packages.manifest failed"});
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(PackageUpdaterDownloadTest, APackageIsKeptOnlyWithTheListedDigest) {
  const std::string bytes = "package bytes as the server stores them";
  const std::string name(40, 'a');
  server_->AddFile("/Packages/" + name, bytes);
  const std::string digest = Hash::MD5Sum(bytes);
  struct Case {
    std::string path;
    std::string expected;
    bool stored;
  };
  // The right digest, a wrong digest for bytes that do arrive, and a name the server does not
  // have. The last two must both report false and leave no temporary file.
  for (const Case& c :
       {Case{"Packages/" + name, digest, true}, Case{"Packages/" + name, std::string(32, '0'), false},
        Case{"Packages/" + std::string(40, 'b'), digest, false}}) {
    SCOPED_TRACE(c.expected + " " + c.path);
    errors_.clear();
    fs::remove_all(PackageRoot());  // the folder of the temporary file is made when missing
    fs::path temp = PackageRoot() / (name + ".tmp");
    // Unset until the callback runs, so a download that never reports differs from one that
    // reports false.
    std::optional<bool> result;
    ASSERT_TRUE(Run(Peer::DownloadPackage(c.path, temp.string(), c.expected, [&](bool ok) { result = ok; })));
    EXPECT_EQ(result, c.stored);
    EXPECT_EQ(fs::exists(temp), c.stored);
    if (c.stored) {
      EXPECT_EQ(ReadFile(temp), bytes);
    }
  }
}

TEST_F(PackageUpdaterDownloadTest, ADamagedDownloadIsReportedWithBothDigests) {
  const std::string name(40, 'c');
  server_->AddFile("/Packages/" + name, "what arrived");
  fs::path temp = PackageRoot() / (name + ".tmp");
  std::optional<bool> result;
  ASSERT_TRUE(Run(Peer::DownloadPackage("Packages/" + name, temp.string(), std::string(32, 'f'),
                                        [&](bool ok) { result = ok; })));
  EXPECT_EQ(result, false);
  // Each attempt is damaged the same way; then the path has failed.
  const std::string damaged = "Download " + server_->Url("/Packages/" + name) +
                              " failed: the bytes are damaged: " + Hash::MD5Sum("what arrived") + " > " +
                              std::string(32, 'f');
  EXPECT_EQ(errors_,
            (std::vector<std::string>{damaged, damaged, damaged, "Download: Packages/" + name + " failed"}));
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(PackageUpdaterDownloadTest, ATempFileThatCannotBeWrittenFailsEachAttempt) {
  const std::string name(40, 'd');
  server_->AddFile("/Packages/" + name, std::string(100000, 'x'));
  fs::path temp = PackageRoot() / (name + ".tmp");
  // Fails writes to this one temporary file; an empty error code lets every other file operation
  // go ahead.
  detail::SetUpdaterFileFault([&](detail::UpdaterFileOp op, const fs::path& file) {
    return op == detail::UpdaterFileOp::Write && file == temp
               ? std::make_error_code(std::errc::no_space_on_device)
               : std::error_code();
  });
  std::optional<bool> result;
  ASSERT_TRUE(
      Run(Peer::DownloadPackage("Packages/" + name, temp.string(), Hash::MD5Sum(std::string(100000, 'x')),
                                [&](bool ok) { result = ok; })));
  EXPECT_EQ(result, false);
  EXPECT_FALSE(fs::exists(temp));
  // A failed write on this side also costs a whole attempt: the package is requested anew each
  // time, and no partial file is left behind.
  EXPECT_EQ(server_->RequestCount("/Packages/" + name), 3u);
  // Has to be an ASSERT, since the next line reads tips_[0].
  ASSERT_EQ(Tips("No space left on device"), 3u);
  EXPECT_NE(tips_[0].find(temp.string()), std::string::npos) << tips_[0];
}

TEST_F(PackageUpdaterDownloadTest, TheManifestIsFetchedOnlyWhenItsDigestDiffers) {
  Pack::PackSummary local = Install({{"Data/a.txt", "local"}}, "1.4.2.1");
  Pack::PackSummary remote = Publish({{"Data/a.txt", "remote"}}, "1.4.2.2");
  // Computed from the manifest on disk, because Install removes the digest file from the data
  // folder.
  const std::string localHash = Hash::FileMD5((DataFolder() / "Packages.manifest").string());
  std::string upper = localHash;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    std::optional<std::string> hashFile;  // unset: no digest file on the server
    bool reported;
    bool remoteFetched;
  };
  // The digest text is compared exactly: a trailing newline or upper case counts as different and
  // costs a manifest download. An empty or absent digest file ends the check with no report and no
  // request for the manifest.
  for (const Case& c : {Case{localHash, true, false}, Case{localHash + "\n", true, true},
                        Case{upper, true, true}, Case{"", false, false}, Case{std::nullopt, false, false}}) {
    SCOPED_TRACE(c.hashFile.value_or("<none>"));
    fs::path hashFile = serverRoot_ / PackageManifest::ManifestHashFile;
    // Publish wrote a digest file of its own, and the previous case may have left one, so each
    // case starts without it.
    fs::remove(hashFile);
    if (c.hashFile) WriteFile(hashFile, *c.hashFile);
    server_->ClearRecords();
    std::vector<std::pair<PackageManifest, std::optional<std::string>>> reports;
    ASSERT_TRUE(
        Run(Peer::DownloadPackageManifest([&](PackageManifest manifest, std::optional<std::string> text) {
          reports.emplace_back(manifest, text);
        })));
    EXPECT_EQ(server_->RequestCount("/Packages.manifest"), c.remoteFetched ? 1u : 0u);
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (!c.reported) continue;
    if (c.remoteFetched) {
      EXPECT_EQ(reports[0].first, remote.manifest);
      EXPECT_EQ(reports[0].second, remote.manifestText);
    } else {
      EXPECT_EQ(reports[0].first, local.manifest);
      // No text tells the caller that the local manifest is still current; after a fetch the text
      // comes along with the parsed manifest.
      EXPECT_EQ(reports[0].second, std::nullopt);
    }
  }
}

// The one test at the real time-out: an attempt that gets no answer ends after 15 seconds.
TEST_F(PackageUpdaterDownloadTest, AnUnansweredAttemptEndsAfterFifteenSeconds) {
  // One attempt, so the measured time is a single time-out and not a sum of several.
  PackageConfig::DownloadRetryCount = 1;
  // The answer would come after 30 s, beyond the 25 s limit given to Run, so the task can end in
  // time only through the 15 s time-out.
  server_->SetFault("/Packages.manifest.hash", {.delayMs = 30000});
  const auto start = Clock::now();
  ASSERT_TRUE(
      Run(Peer::DownloadFile("Packages.manifest.hash", [](engine::HttpResponse&) { FAIL(); }), {25000}));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(seconds, 14.9);
  EXPECT_LT(seconds, 17.0);
  EXPECT_EQ(Tips("timed out"), 1u);
}

}  // namespace
}  // namespace Wrenfel::Package::testing

#pragma once
// Shared by the package update tests: a package set installed in the data folder (as a finished
// extraction leaves it, with the locale loaded from it), a loopback package server serving
// another set, the frame loop stepped until the update calls back, and what PackageNotify said
// meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Locale/Localization.h"
#include "Package/PackageNotify.h"
#include "Package/PackageUpdater.h"
#include "Package/PackageUpdaterFiles.h"
#include "Utility/CoroutineRunner.h"
#include "Utility/Hash.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"
#include "engine/http/HttpClient.h"
#include "tests/Package/PackageTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace Wrenfel::Package {

// The download layer is private to the updater; its tests reach it here.
struct PackageUpdaterTestPeer {
  static engine::Task<> DownloadFile(std::string filePath, PackageUpdater::ReportDownload report,
                                     uint64_t maxBytes = PackageUpdater::kMaxManifestBytes) {
    return PackageUpdater::DownloadFile(std::move(filePath), std::move(report), maxBytes);
  }
  static engine::Task<> DownloadPackage(std::string packagePath, std::string packageTemp,
                                        std::string expectedHash, std::function<void(bool)> reportSuccess) {
    return PackageUpdater::DownloadPackage(std::move(packagePath), std::move(packageTemp),
                                           std::move(expectedHash), std::move(reportSuccess));
  }
  static engine::Task<> DownloadPackageManifest(PackageUpdater::ReportManifest report) {
    return PackageUpdater::DownloadPackageManifest(std::move(report));
  }
  static void SetDownloadTimeout(int seconds) { PackageUpdater::downloadTimeoutSeconds_ = seconds; }
  static std::vector<std::string> ComparePackages(const PackageManifest& local, const PackageManifest& remote,
                                                  const std::filesystem::path& packageRoot) {
    return PackageUpdater::ComparePackages(local, remote, packageRoot);
  }
  static std::vector<std::string> RemovedPackages(const PackageManifest& local,
                                                  const PackageManifest& remote) {
    return PackageUpdater::RemovedPackages(local, remote);
  }
};

namespace testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The tips texts of the locale every test set carries.
inline const Pack::PackFile kLocale{"Locales/en.json", R"({
  "CheckPackageUpdate": "Checking for updates",
  "UpdatePackage": "Updating to {0}",
  "DownloadFileFail": "Download {0} failed: {1}",
  "GetPackageManifestFail": "No package manifest",
  "CopyFileFail": "Copy {0} failed: {1}"
})"};

struct TaskHost : engine::Component {};

class PackageUpdaterTest : public PackageStoreTest {
 protected:
  void SetUp() override {
    PackageStoreTest::SetUp();
    detail::SetUpdaterFileFault({});
    PackageUpdaterTestPeer::SetDownloadTimeout(PackageUpdater::kDownloadTimeoutSeconds);
    PackageConfig::DownloadRetryCount = 3;

    serverRoot_ = DataFolder().parent_path() / "server";
    fs::create_directories(serverRoot_);
    server_ = std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{.root = serverRoot_});
    server_->Start();
    PackageConfig::UpdateUrl = {server_->BaseUrl()};
    // Every test starts from an installed set, so the tips texts are there.
    Install({}, "1.4.2.1");

    PackageNotify::OnTipsChanged.Add([this](const std::optional<std::string>& text, bool isError) {
      tips_.push_back((isError ? "error: " : "") + text.value_or("<unset>"));
      tipFrames_.push_back(engine::Time::FrameCount());
    });
    PackageNotify::OnProgressChanged.Add([this](float value) { progress_.push_back(value); });
    PackageNotify::OnVersionChanged.Add([this](const std::string& version) { versions_.push_back(version); });
    PackageNotify::OnPackageCorrupted.Add(
        [this](const std::string& file, const std::string& hash) { corrupted_.emplace_back(file, hash); });
  }

  void TearDown() override {
    server_->Stop();
    detail::SetUpdaterFileFault({});
    PackageStoreTest::TearDown();
  }

  // --- Package sets

  // Logical paths that land in n different packages, none of them the locale's package, so a set
  // can change, add or drop exactly the packages a test names.
  static std::vector<std::string> PathsInDistinctPackages(size_t n) {
    std::set<std::string> used{PackageOf(kLocale.logicalPath)};
    std::vector<std::string> paths;
    for (int i = 0; paths.size() < n && i < 10000; ++i) {
      std::string path = "Data/item" + std::to_string(i) + ".txt";
      if (used.insert(PackageOf(path)).second) paths.push_back(path);
    }
    return paths;
  }

  static Pack::PackOptions Options(std::string version) {
    Pack::PackOptions options = kOptions;
    options.version = std::move(version);
    return options;
  }

  // The set with the locale added; writes it into the data folder as a finished extraction leaves
  // it, puts its manifest in force and loads the locale from it.
  Pack::PackSummary Install(std::vector<Pack::PackFile> files, const std::string& version) {
    files.push_back(kLocale);
    Pack::PackSummary set = Pack::WriteLayout(files, Options(version), DataFolder());
    fs::remove(DataFolder() / PackageManifest::ManifestHashFile);
    PackageLoader::PackageManifest = set.manifest;
    Locale::Localization::SetLocaleCode("en");
    EXPECT_TRUE(Locale::Localization::Ready());
    return set;
  }

  // The set with the locale added, on the server.
  Pack::PackSummary Publish(std::vector<Pack::PackFile> files, const std::string& version,
                            Pack::PackOptions options = {}) {
    files.push_back(kLocale);
    if (options.appVersion.empty()) options = Options(version);
    return Pack::WriteLayout(files, options, serverRoot_);
  }

  // --- Running

  // Runs a task on a host of its own until it ends; false when it did not end within the limit.
  bool Run(engine::Task<> task, engine::testing::FrameBudget limit = {60000}) {
    auto* host = engine::Object::Create("TestHost")->AddComponent<TaskHost>();
    engine::TaskHandle handle = host->StartTask(std::move(task));
    bool ended = StepUntil([&] { return handle.Done(); }, "the end of the task", limit);
    if (!ended) handle.Stop();
    EXPECT_FALSE(handle.Failed());
    return ended;
  }

  // The update's result; unset when it did not call back within the limit.
  std::optional<bool> Update(engine::testing::FrameBudget limit = {60000}) {
    std::optional<bool> result;
    int calls = 0;
    started_ = Clock::now();
    EXPECT_TRUE(Run(PackageUpdater::UpdatePackage([&](bool ok) {
                      result = ok;
                      ++calls;
                    }),
                    limit));
    elapsed_ = Clock::now() - started_;
    EXPECT_LE(calls, 1);
    return result;
  }

  // --- Checks

  fs::path PackageRoot() const { return DataFolder() / "Packages"; }

  // The data folder holds exactly this set: the manifest text, and under every package file name
  // (no other name) a file with the listed digest; the manifest in force is the set's.
  ::testing::AssertionResult Holds(const Pack::PackSummary& set) const {
    std::string manifest = ReadFile(DataFolder() / PackageConfig::PackageManifest);
    if (manifest != set.manifestText) return ::testing::AssertionFailure() << "the manifest file differs";
    if (PackageLoader::PackageManifest != set.manifest)
      return ::testing::AssertionFailure() << "the manifest in force differs";
    std::set<std::string> expected;
    for (const auto& [name, hash] : set.manifest.PackageHash) {
      expected.insert(name);
      fs::path file = PackageRoot() / name;
      if (!fs::exists(file)) return ::testing::AssertionFailure() << name << " is missing";
      std::string actual = Hash::FileMD5(file.string());
      if (actual != hash)
        return ::testing::AssertionFailure() << name << " has " << actual << ", not " << hash;
    }
    for (const auto& entry : fs::directory_iterator(PackageRoot())) {
      std::string name = entry.path().filename().string();
      if (PackageManifest::IsPackageFileName(name) && !expected.contains(name))
        return ::testing::AssertionFailure() << "unlisted package " << name;
      if (entry.path().extension() == ".old") return ::testing::AssertionFailure() << "kept file " << name;
    }
    return ::testing::AssertionSuccess();
  }

  // The names of the ".tmp" files in the package folder.
  std::set<std::string> TempFiles() const {
    std::set<std::string> names;
    if (!fs::exists(PackageRoot())) return names;
    for (const auto& entry : fs::directory_iterator(PackageRoot()))
      if (entry.path().extension() == ".tmp") names.insert(entry.path().stem().string());
    return names;
  }

  size_t PackageRequests() const {
    size_t n = 0;
    for (const auto& request : server_->Requests())
      if (request.path.starts_with("/Packages/")) ++n;
    return n;
  }

  size_t Tips(std::string_view fragment) const {
    size_t n = 0;
    for (const auto& tip : tips_)
      if (tip.find(fragment) != std::string::npos) ++n;
    return n;
  }

  size_t Errors(std::string_view fragment) const {
    size_t n = 0;
    for (const auto& error : errors_)
      if (error.find(fragment) != std::string::npos) ++n;
    return n;
  }

  fs::path serverRoot_;
  std::unique_ptr<testserver::LoopbackServer> server_;
  std::vector<std::string> tips_;
  std::vector<uint64_t> tipFrames_;
  std::vector<float> progress_;
  std::vector<std::string> versions_;
  std::vector<std::pair<std::string, std::string>> corrupted_;
  Clock::time_point started_;
  Clock::duration elapsed_{};
};

}  // namespace testing
}  // namespace Wrenfel::Package

// An app start (extraction, then update) killed at every file step of the update and at random
// moments, in a child process against a loopback server: at no moment does a package name hold
// anything but a whole old or new package, and the next start always ends with exactly the
// remote set.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Package/PackageManifest.h"
#include "Utility/Hash.h"
#include "engine/core/TestSupport.h"
#include "tests/Package/PackageTestSupport.h"
#include "tools/pack/PackWriter.h"
#include "tools/server/LoopbackServer.h"

namespace Wrenfel::Package {
namespace {

namespace fs = std::filesystem;
using testing::Noise;
using Clock = std::chrono::steady_clock;

const Pack::PackOptions kOld{"1.4.2", "1.4.2.1", "TestSalt9"};
const Pack::PackOptions kNew{"1.4.2", "1.4.2.2", "TestSalt9"};
const Pack::PackFile kLocale{"Locales/en.json",
                             R"({"CheckPackageUpdate": "Checking", "UpdatePackage": "To {0}",
  "DownloadFileFail": "Download {0} failed: {1}", "GetPackageManifestFail": "No manifest"})"};

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Exit {
  bool killed = false;
  int code = -1;
};

class PackageUpdaterKillTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    serverRoot_ = DataFolder().parent_path() / "server";
    // Eight files, so that the sets share, change, drop and add packages.
    std::vector<Pack::PackFile> oldFiles{kLocale}, newFiles{kLocale};
    for (unsigned i = 0; i < 8; ++i) {
      std::string path = "Data/file" + std::to_string(i) + ".bin";
      if (i != 7) oldFiles.push_back({path, Noise(60000, i)});
      if (i != 6) newFiles.push_back({path, Noise(60000, i % 3 == 0 ? i + 100 : i)});
    }
    old_ = Pack::WriteLayout(oldFiles, kOld, ShippedFolder());
    new_ = Pack::WriteLayout(newFiles, kNew, serverRoot_);
    server_ = std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{.root = serverRoot_});
    server_->Start();
  }
  void TearDown() override {
    server_->Stop();
    EngineTest::TearDown();
  }

  struct Child {
    pid_t pid = -1;
    int output = -1;
  };

  Child Spawn(const std::vector<std::string>& extra) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    std::vector<std::string> args{WRENFEL_UPDATE_CHILD, DataFolder().string(), ShippedFolder().string(),
                                  server_->BaseUrl(),   Pack::SaltOf(kOld),    kOld.appVersion};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::close(pipeFds[0]);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
  }

  static Exit Reap(const Child& child, int status, std::string* output) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(child.output, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    ::close(child.output);
    if (output) *output = text;
    Exit exit;
    exit.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit;
  }

  // Runs the child; with killAfter, kills it that long after its start unless it ended before.
  Exit RunChild(std::optional<long> killAt = std::nullopt,
                std::optional<Clock::duration> killAfter = std::nullopt, std::string* output = nullptr) {
    std::vector<std::string> extra;
    if (killAt) extra.push_back(std::to_string(*killAt));
    const auto start = Clock::now();
    Child child = Spawn(extra);
    int status = 0;
    for (;;) {
      pid_t done = ::waitpid(child.pid, &status, killAfter ? WNOHANG : 0);
      if (done == child.pid || (done < 0 && errno != EINTR)) break;
      if (killAfter && Clock::now() - start >= *killAfter) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Reap(child, status, output);
  }

  // Runs the child with every commit step slowed by stepDelay and kills it killAfter after the
  // commit's first step (once the child has said so), unless it ended before.
  Exit RunChildKilledInCommit(std::chrono::microseconds stepDelay, std::chrono::microseconds killAfter) {
    Child child = Spawn({"-1", std::to_string(stepDelay.count())});
    std::string seen;
    char c;
    while (seen.find("commit") == std::string::npos && ::read(child.output, &c, 1) == 1) seen += c;
    if (seen.find("commit") != std::string::npos) {
      std::this_thread::sleep_for(killAfter);
      ::kill(child.pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Reap(child, status, nullptr);
  }

  // A child with the given mode word, run to its end.
  Exit Spawned(const std::string& mode) {
    Child child = Spawn({mode});
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Reap(child, status, nullptr);
  }

  // What a kill may leave: under each package name a whole package of the old or the new set,
  // and a manifest that is one of the two.
  ::testing::AssertionResult Consistent() const {
    fs::path manifest = DataFolder() / "Packages.manifest";
    if (fs::exists(manifest)) {
      std::string text = ReadFile(manifest);
      if (text != old_.manifestText && text != new_.manifestText)
        return ::testing::AssertionFailure() << "a manifest of neither set";
    }
    if (!fs::exists(DataFolder() / "Packages")) return ::testing::AssertionSuccess();
    for (const auto& entry : fs::directory_iterator(DataFolder() / "Packages")) {
      std::string name = entry.path().filename().string();
      if (!PackageManifest::IsPackageFileName(name)) continue;
      std::string digest = Hash::FileMD5(entry.path().string());
      const std::string* before = old_.manifest.FindHash(name);
      const std::string* after = new_.manifest.FindHash(name);
      if ((before == nullptr || *before != digest) && (after == nullptr || *after != digest))
        return ::testing::AssertionFailure() << name << " holds " << digest << ", a package of neither set";
    }
    return ::testing::AssertionSuccess();
  }

  // What a start reads: one whole set, its manifest with every package it lists and no other.
  ::testing::AssertionResult WhollyOneSet() const {
    std::string text = ReadFile(DataFolder() / "Packages.manifest");
    const Pack::PackSummary* set = text == old_.manifestText   ? &old_
                                   : text == new_.manifestText ? &new_
                                                               : nullptr;
    if (set == nullptr) return ::testing::AssertionFailure() << "a manifest of neither set";
    const char* which = set == &old_ ? "old" : "new";
    for (const auto& [name, hash] : set->manifest.PackageHash) {
      fs::path file = DataFolder() / "Packages" / name;
      if (!fs::exists(file) || Hash::FileMD5(file.string()) != hash)
        return ::testing::AssertionFailure() << "the " << which << " manifest over another " << name;
    }
    for (const auto& entry : fs::directory_iterator(DataFolder() / "Packages")) {
      std::string name = entry.path().filename().string();
      if (PackageManifest::IsPackageFileName(name) && set->manifest.FindHash(name) == nullptr)
        return ::testing::AssertionFailure() << name << " is not of the " << which << " set";
    }
    return ::testing::AssertionSuccess();
  }

  // Exactly the remote set: its manifest, each listed package with its digest, nothing else.
  ::testing::AssertionResult HoldsNewSet() const {
    if (ReadFile(DataFolder() / "Packages.manifest") != new_.manifestText)
      return ::testing::AssertionFailure() << "the manifest is not the remote one";
    if (fs::exists(DataFolder() / "Packages.lock")) return ::testing::AssertionFailure() << "a lock is left";
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(DataFolder() / "Packages"))
      names.insert(entry.path().filename().string());
    std::set<std::string> listed;
    for (const auto& [name, hash] : new_.manifest.PackageHash) {
      listed.insert(name);
      if (!names.contains(name)) return ::testing::AssertionFailure() << name << " is missing";
      if (Hash::FileMD5((DataFolder() / "Packages" / name).string()) != hash)
        return ::testing::AssertionFailure() << name << " does not have its digest";
    }
    if (names != listed)
      return ::testing::AssertionFailure() << ::testing::PrintToString(names) << " is not the set";
    return ::testing::AssertionSuccess();
  }

  // As a finished extraction of the shipped set leaves the data folder.
  void Extracted() {
    fs::remove_all(DataFolder());
    fs::create_directories(DataFolder());
    fs::copy(ShippedFolder(), DataFolder(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(DataFolder() / PackageManifest::ManifestHashFile);
  }

  fs::path serverRoot_;
  Pack::PackSummary old_, new_;
  std::unique_ptr<testserver::LoopbackServer> server_;
};

TEST_F(PackageUpdaterKillTest, KilledAtEveryFileStepTheNextStartRepairs) {
  Extracted();
  std::string output;
  ASSERT_EQ(RunChild(0, std::nullopt, &output).code, 0) << output;
  ASSERT_TRUE(HoldsNewSet());
  const long steps = std::stol(output.substr(output.find("steps=") + 6));
  ASSERT_GE(steps, 8);

  for (long step = 1; step <= steps; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    Extracted();
    Exit killed = RunChild(step);
    ASSERT_TRUE(killed.killed) << killed.code;
    EXPECT_TRUE(Consistent());
    ASSERT_EQ(Spawned("extract").code, 0);
    EXPECT_TRUE(WhollyOneSet());
    EXPECT_EQ(RunChild().code, 0);
    EXPECT_TRUE(HoldsNewSet());
  }
}

TEST_F(PackageUpdaterKillTest, KilledAtRandomMomentsOfAFirstStartTheNextStartRepairs) {
  // Slow bodies spread the downloads over about half a second.
  server_->SetFaultForAll({.trickleBytes = 16384, .trickleIntervalMs = 25});
  std::mt19937 random(20240601);
  std::uniform_real_distribution<double> exponent(0.0, std::log(900.0));
  for (int round = 0; round < 12; ++round) {
    const auto after = std::chrono::microseconds(static_cast<long>(1000 * std::exp(exponent(random))));
    SCOPED_TRACE("killed after " + std::to_string(after.count()) + " us");
    fs::remove_all(DataFolder());
    RunChild(std::nullopt, after);
    EXPECT_TRUE(Consistent());
    EXPECT_EQ(RunChild().code, 0);
    EXPECT_TRUE(HoldsNewSet());
  }
}

TEST_F(PackageUpdaterKillTest, KilledAtRandomMomentsOfASlowedCommitTheNextStartReadsOneSet) {
  // Each commit step takes 20 ms: the kills land between its renames.
  constexpr auto kStepDelay = std::chrono::microseconds(20000);
  std::mt19937 random(20261227);
  std::uniform_int_distribution<long> moment(0, 12 * kStepDelay.count());
  for (int round = 0; round < 10; ++round) {
    const auto after = std::chrono::microseconds(moment(random));
    SCOPED_TRACE("killed " + std::to_string(after.count()) + " us into the commit");
    Extracted();
    RunChildKilledInCommit(kStepDelay, after);
    EXPECT_TRUE(Consistent());
    ASSERT_EQ(Spawned("extract").code, 0);
    EXPECT_TRUE(WhollyOneSet());
    EXPECT_EQ(RunChild().code, 0);
    EXPECT_TRUE(HoldsNewSet());
  }
}

}  // namespace
}  // namespace Wrenfel::Package

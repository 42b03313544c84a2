// Large package sets: the manifest text and the update's comparison give exactly what the plain
// forms give (the JSON writer's object, a walk of the list per name), on small sets with
// duplicates and renames and on a set of 100,000; the commit's file work leaves the frames free,
// and a read or a stop during it sees, and keeps, one whole set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Package/PackageManifest.h"
#include "Utility/Hash.h"
#include "engine/core/TestSupport.h"
#include "tests/Package/PackageUpdaterFixture.h"

namespace Wrenfel::Package {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Peer = PackageUpdaterTestPeer;

// The manifest text as the JSON writer makes it from an object.
std::string WriterText(const PackageManifest& manifest) {
  Json hashes = Json::object();
  for (const auto& [name, hash] : manifest.PackageHash) hashes[name] = hash;
  return Json{{"AppVersion", manifest.AppVersion}, {"Version", manifest.Version}, {"PackageHash", hashes}}
      .dump(2);
}

std::string Name(int i, char salt = 'a') {
  std::string n = std::to_string(i);
  return std::string(1, salt) + std::string(39 - n.size(), '0') + n;
}

PackageManifest Manifest(std::vector<std::pair<std::string, std::string>> hashes,
                         std::string version = "1.0.0.1") {
  PackageManifest manifest;
  manifest.AppVersion = "1.0.0";
  manifest.Version = std::move(version);
  manifest.PackageHash = std::move(hashes);
  return manifest;
}

TEST(PackageManifestTextTest, IsTheJsonWritersText) {
  const std::string a = Name(1), b = Name(2), c = Name(3);
  struct Case {
    const char* what;
    PackageManifest manifest;
  };
  PackageManifest escapes =
      Manifest({{"a\"b\\c/d\te\x01", "\xc3\xa9\xe2\x82\xac"}, {"", ""}, {"del\x7f~ ", "x"}});
  escapes.AppVersion = "line\nbreak";
  for (const Case& c_ : {
           Case{"no packages", Manifest({})},
           Case{"empty texts", PackageManifest{}},
           Case{"packages out of order", Manifest({{c, "3"}, {a, "1"}, {b, "2"}})},
           Case{"a name given twice", Manifest({{a, "1"}, {b, "2"}, {a, "3"}, {c, "4"}, {a, "5"}})},
           Case{"texts to escape", escapes},
       }) {
    SCOPED_TRACE(c_.what);
    EXPECT_EQ(c_.manifest.Serialize(), WriterText(c_.manifest));
  }
  EXPECT_EQ(Manifest({{a, "1"}}).Serialize(),
            "{\n  \"AppVersion\": \"1.0.0\",\n  \"Version\": \"1.0.0.1\",\n  \"PackageHash\": {\n    \"" + a +
                "\": \"1\"\n  }\n}");

  PackageManifest broken = Manifest({{a, "\xff"}});
  EXPECT_THROW(broken.Serialize(), nlohmann::json::exception);
}

TEST(PackageManifestTextTest, AHundredThousandPackages) {
  PackageManifest manifest = Manifest({});
  // The writer's object built straight into its list (the names are distinct), which is what
  // assigning each member gives.
  Json hashes = Json::object();
  auto& members =
      static_cast<std::vector<std::pair<const std::string, Json>>&>(hashes.get_ref<Json::object_t&>());
  for (int i = 0; i < 100000; ++i) {
    std::string name = Name((i * 7919) % 100000), hash = Hash::MD5Sum(name);
    manifest.PackageHash.emplace_back(name, hash);
    members.emplace_back(name, hash);
  }
  const std::string text = manifest.Serialize();
  EXPECT_EQ(text, (Json{{"AppVersion", "1.0.0"}, {"Version", "1.0.0.1"}, {"PackageHash", hashes}}.dump(2)));
  EXPECT_EQ(PackageManifest::Parse(text), manifest);
}

// --- The comparison -------------------------------------------------------------------------

// The comparison as a walk of the list per name finds it, with the same log lines.
std::vector<std::string> WalkedCompare(const PackageManifest& local, const PackageManifest& remote,
                                       const fs::path& root) {
  std::vector<std::string> list;
  for (const auto& [name, remoteHash] : remote.PackageHash) {
    const std::string* localHash = local.FindHash(name);
    fs::path file = root / name;
    if (localHash == nullptr) {
      Log::Info("New package " + name);
    } else if (*localHash != remoteHash) {
      Log::Info("Update package " + name + ": " + *localHash + " > " + remoteHash);
    } else if (fs::exists(file)) {
      std::string actual = Hash::FileMD5(file.string());
      if (actual == *localHash) continue;
      Log::Info("Corrupted package " + name + ": " + actual + " > " + *localHash);
    } else {
      Log::Info("Missed package " + name);
    }
    list.push_back(name);
  }
  return list;
}

std::vector<std::string> WalkedRemoved(const PackageManifest& local, const PackageManifest& remote) {
  std::vector<std::string> removed;
  for (const auto& [name, hash] : local.PackageHash)
    if (remote.FindHash(name) == nullptr && PackageManifest::IsPackageFileName(name)) removed.push_back(name);
  return removed;
}

class PackageCompareTest : public engine::testing::EngineTest {
 protected:
  fs::path Root() const { return DataFolder() / "Packages"; }

  // A package file with these bytes; returns their digest.
  std::string Put(const std::string& name, const std::string& bytes) {
    fs::create_directories(Root());
    std::ofstream(Root() / name, std::ios::binary) << bytes;
    return Hash::MD5Sum(bytes);
  }

  // The log lines without their time.
  std::vector<std::string> TakeLines() {
    std::vector<std::string> lines;
    for (const auto& line : console_.Lines())
      lines.push_back(line.message.substr(line.message.find(' ') + 1));
    console_.Clear();
    return lines;
  }

  // Compares both ways; the lists and the log lines must be the same.
  void ExpectAsWalked(const PackageManifest& local, const PackageManifest& remote) {
    std::vector<std::string> list = Peer::ComparePackages(local, remote, Root());
    std::vector<std::string> removed = Peer::RemovedPackages(local, remote);
    std::vector<std::string> lines = TakeLines();
    EXPECT_EQ(list, WalkedCompare(local, remote, Root()));
    EXPECT_EQ(removed, WalkedRemoved(local, remote));
    std::vector<std::string> walkedLines = TakeLines();
    walkedLines.erase(
        std::remove_if(walkedLines.begin(), walkedLines.end(),
                       [](const std::string& l) { return l.find("package file name") != l.npos; }),
        walkedLines.end());
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find("package file name") != l.npos; }),
                lines.end());
    EXPECT_EQ(lines, walkedLines);
  }

  engine::testing::ConsoleCapture console_;
};

TEST_F(PackageCompareTest, SmallSetsWithDuplicatesAndRenames) {
  const std::string a = Name(1), b = Name(2), c = Name(3), d = Name(4), e = Name(5), f = Name(6);
  const std::string hb = Put(b, "b"), he = Hash::MD5Sum("e");
  Put(e, "damaged e");
  // a: listed twice locally, the first entry counts (kept, its file missing); b: kept and whole;
  // c: renamed to f (its digest under a new name); d: changed; e: kept, its file damaged.
  const PackageManifest local =
      Manifest({{a, "11"}, {b, hb}, {c, "33"}, {d, "44"}, {e, he}, {a, "99"}, {"../x", "55"}});
  const PackageManifest remote = Manifest({{f, "33"}, {b, hb}, {a, "11"}, {d, "47"}, {e, he}}, "1.0.0.2");
  struct Case {
    const char* what;
    PackageManifest local, remote;
    std::vector<std::string> list, removed;
  };
  for (const Case& c_ : {
           Case{"mixed", local, remote, {f, a, d, e}, {c}},
           Case{"the same set", remote, remote, {f, a, d, e}, {}},
           Case{"nothing listed remotely", local, Manifest({}), {}, {a, b, c, d, e, a}},
           Case{"nothing listed locally", Manifest({}), remote, {f, b, a, d, e}, {}},
           Case{"a name given twice remotely",
                local,
                Manifest({{b, hb}, {c, "30"}, {b, hb}}),
                {c},
                {a, d, e, a}},
       }) {
    SCOPED_TRACE(c_.what);
    EXPECT_EQ(Peer::ComparePackages(c_.local, c_.remote, Root()), c_.list);
    EXPECT_EQ(Peer::RemovedPackages(c_.local, c_.remote), c_.removed);
    TakeLines();
    ExpectAsWalked(c_.local, c_.remote);
  }
}

TEST_F(PackageCompareTest, ALargeSetComparesAsWalked) {
  // 6,000 packages: renamed, changed, kept with the file missing, kept and whole, kept and damaged,
  // and dropped, in a shuffled order.
  constexpr int kCount = 6000;
  std::vector<std::pair<std::string, std::string>> local, remote;
  for (int i = 0; i < kCount; ++i) {
    int at = (i * 3571) % kCount;
    std::string name = Name(at), digest = Hash::MD5Sum(name);
    local.emplace_back(name, digest);
    switch (at % 6) {
      case 0:
        remote.emplace_back(Name(at, 'b'), digest);
        break;
      case 1:
        remote.emplace_back(name, Hash::MD5Sum("changed " + name));
        break;
      case 2:
        remote.emplace_back(name, digest);
        break;
      case 3:
        remote.emplace_back(name, Put(name, name));
        break;
      case 4:
        Put(name, "damaged");
        remote.emplace_back(name, digest);
        break;
      default:
        break;
    }
  }
  // The local duplicates come last: the first entry counts.
  local.emplace_back(Name(1), "later");
  const PackageManifest localSet = Manifest(local), remoteSet = Manifest(remote, "1.0.0.2");
  ExpectAsWalked(localSet, remoteSet);
  EXPECT_EQ(Peer::RemovedPackages(localSet, remoteSet).size(), size_t{2 * kCount / 6});
}

// --- The commit -------------------------------------------------------------------------------

// The commit's job held at its first file step (the journal) until Release.
class PackageBigCommitTest : public testing::PackageUpdaterTest {
 protected:
  void SetUp() override {
    PackageUpdaterTest::SetUp();
    detail::SetUpdaterFileFault([this](detail::UpdaterFileOp, const fs::path& file) {
      if (file.filename().string().starts_with("Packages.commit") && !entered_.exchange(true)) {
        thread_ = std::this_thread::get_id();
        release_.wait(false);
      }
      return std::error_code();
    });
  }
  void TearDown() override {
    Release();  // the engine's reset waits for the job
    PackageUpdaterTest::TearDown();
  }

  void Release() {
    release_ = true;
    release_.notify_all();
  }

  // Starts an update and steps until its commit's job is held.
  ::testing::AssertionResult StartHeld() {
    entered_ = false;
    release_ = false;
    result_.reset();
    host_ = engine::Object::Create("TestHost")->AddComponent<testing::TaskHost>();
    update_ = host_->StartTask(PackageUpdater::UpdatePackage([this](bool ok) { result_ = ok; }));
    return StepUntil([&] { return entered_.load(); }, "the commit", {60000});
  }

  // Reads on the main thread while another thread releases the held job: a read that waits for
  // the job would otherwise wait forever. It may release before the read begins; either way the
  // update task has not seen the job's end yet.
  std::optional<std::string> ReadReleasing(const std::string& path) {
    std::atomic<bool> reading{false};
    std::thread releaser([&] {
      reading.wait(false);
      Release();
    });
    reading = true;
    reading.notify_all();
    std::optional<std::string> text = PackageLoader::ReadAllText(path);
    releaser.join();
    return text;
  }

  std::atomic<bool> entered_{false}, release_{false};
  std::atomic<std::thread::id> thread_{};
  testing::TaskHost* host_ = nullptr;
  engine::TaskHandle update_;
  std::optional<bool> result_;
};

TEST_F(PackageBigCommitTest, TheFramesGoOnWhileTheCommitsFileWorkRuns) {
  std::vector<std::string> paths = PathsInDistinctPackages(4);
  std::vector<Pack::PackFile> before, after;
  for (const std::string& path : paths) {
    before.push_back({path, "old " + path});
    after.push_back({path, "new " + path});
  }
  Pack::PackSummary local = Install(before, "1.4.2.1");
  Pack::PackSummary remote = Publish(after, "1.4.2.2");

  ASSERT_TRUE(StartHeld());
  engine::Engine::Step(3);
  EXPECT_FALSE(result_.has_value());
  EXPECT_NE(thread_.load(), std::this_thread::get_id());
  EXPECT_TRUE(Holds(local));  // nothing renamed yet
  Release();
  ASSERT_TRUE(StepUntil([&] { return result_.has_value(); }, "the update's result", {60000}));
  EXPECT_EQ(result_, true);
  EXPECT_TRUE(Holds(remote));
}

class PackageHeldCommitTest : public PackageBigCommitTest {
 protected:
  void SetUp() override {
    PackageBigCommitTest::SetUp();
    paths_ = PathsInDistinctPackages(4);
  }
  // 0 replaced, 1 unchanged, 2 removed, 3 added.
  void Arrange() {
    local_ = Install({{paths_[0], "a1"}, {paths_[1], "b1"}, {paths_[2], "c1"}}, "1.4.2.1");
    remote_ = Publish({{paths_[0], "a2"}, {paths_[1], "b1"}, {paths_[3], "d2"}}, "1.4.2.2");
  }
  void ExpectTheNewSet() {
    EXPECT_EQ(PackageLoader::ReadAllText(paths_[0]), "a2");
    EXPECT_EQ(PackageLoader::ReadAllText(paths_[1]), "b1");
    EXPECT_EQ(PackageLoader::ReadAllText(paths_[2]), std::nullopt);
    EXPECT_EQ(PackageLoader::ReadAllText(paths_[3]), "d2");
    EXPECT_EQ(PackageConfig::Version, "1.4.2.2");
    EXPECT_TRUE(Holds(remote_));
  }

  std::vector<std::string> paths_;
  Pack::PackSummary local_, remote_;
};

TEST_F(PackageHeldCommitTest, AReadDuringTheCommitSeesOneWholeSet) {
  struct Case {
    const char* what;
    size_t path;
    std::optional<std::string> text;
  };
  for (const Case& c : {Case{"a replaced package", 0, "a2"}, Case{"an added package", 3, "d2"},
                        Case{"a removed package", 2, std::nullopt}}) {
    SCOPED_TRACE(c.what);
    Arrange();
    PackageLoader::Reset();
    errors_.clear();
    // Another package the commit touches, cached before it: served from memory until the
    // commit's end drops it.
    const size_t cached = c.path == 2 ? 0 : 2;
    const std::string cachedText = cached == 2 ? "c1" : "a1";
    EXPECT_EQ(PackageLoader::ReadAllText(paths_[cached]), cachedText);
    ASSERT_TRUE(StartHeld());

    // A package the commit does not touch is the same in both sets: it opens at once.
    EXPECT_EQ(PackageLoader::ReadAllText(paths_[1]), "b1");
    EXPECT_EQ(PackageLoader::ReadAllText(paths_[cached]), cachedText);
    EXPECT_EQ(PackageLoader::PackageManifest, local_.manifest);

    // One the commit touches waits for it, and the new set is in force before it opens.
    EXPECT_EQ(ReadReleasing(paths_[c.path]), c.text);
    EXPECT_EQ(PackageLoader::PackageManifest, remote_.manifest);
    EXPECT_FALSE(result_.has_value());
    ExpectTheNewSet();

    ASSERT_TRUE(StepUntil([&] { return result_.has_value(); }, "the update's result", {60000}));
    EXPECT_EQ(result_, true);
    EXPECT_EQ(Errors("verify"), 0u) << ::testing::PrintToString(errors_);
    EXPECT_EQ(Errors("commit"), 0u) << ::testing::PrintToString(errors_);
  }
}

TEST_F(PackageHeldCommitTest, AStopDuringTheCommitKeepsItsResult) {
  for (bool anotherUpdate : {false, true}) {
    SCOPED_TRACE(anotherUpdate ? "another update starts during the commit" : "nothing else runs");
    Arrange();
    ASSERT_TRUE(StartHeld());
    update_.Stop();
    std::optional<bool> next;
    if (anotherUpdate) {
      // It starts from the set the stopped one's commit leaves, so it finds nothing to fetch.
      host_->StartTask(PackageUpdater::UpdatePackage([&](bool ok) { next = ok; }));
      StepFrames(3);
      EXPECT_FALSE(next.has_value());
      server_->ClearRecords();
    }
    EXPECT_EQ(PackageLoader::PackageManifest, local_.manifest);
    Release();

    ASSERT_TRUE(StepUntil([&] { return PackageLoader::PackageManifest == remote_.manifest; },
                          "the new manifest in force", {60000}));
    ExpectTheNewSet();
    if (anotherUpdate) {
      ASSERT_TRUE(StepUntil([&] { return next.has_value(); }, "the next update's result", {60000}));
      EXPECT_EQ(next, true);
      EXPECT_EQ(PackageRequests(), 0u);
      EXPECT_TRUE(Holds(remote_));
    }
    EXPECT_FALSE(result_.has_value());  // a stopped update does not call back
  }
}

}  // namespace
}  // namespace Wrenfel::Package

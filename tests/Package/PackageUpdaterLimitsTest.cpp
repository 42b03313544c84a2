// What a hostile package server can make an update do: bodies without end, long update lists, a
// disk slower than the network.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <vector>

#include "engine/core/WorkerPool.h"
#include "engine/crypto/Digest.h"
#include "tests/Package/PackageUpdaterFixture.h"

namespace Wrenfel::Package::testing {
namespace {

// Every test here runs with the retry count lowered to 2 after the fixture's own setup. The count
// covers all attempts, not extra ones: the endless answer below is requested exactly twice.
class PackageUpdaterLimitsTest : public PackageUpdaterTest {
 protected:
  void SetUp() override {
    PackageUpdaterTest::SetUp();
    PackageConfig::DownloadRetryCount = 2;
  }
};

TEST_F(PackageUpdaterLimitsTest, AnEndlessAnswerFailsTheUpdateAtItsLimitLeavingNothingBehind) {
  // 1 << 20 is 1,048,576 bytes, so an answer without end reaches the limit quickly.
  PackageConfig::MaxPackageBytes = 1 << 20;
  const std::vector<std::string> paths = PathsInDistinctPackages(2);
  Pack::PackSummary local = Install({{paths[0], "old 0"}, {paths[1], "old 1"}}, "1.4.2.1");
  Pack::PackSummary remote = Publish({{paths[0], "new 0"}, {paths[1], "new 1"}}, "1.4.2.2");
  const std::string endless = PackageOf(paths[0]);
  struct Case {
    const char* name;
    std::string path;  // served without end
  };
  for (const Case& c :
       {Case{"the manifest digest", "/Packages.manifest.hash"}, Case{"the manifest", "/Packages.manifest"},
        Case{"a package", "/Packages/" + endless}}) {
    SCOPED_TRACE(c.name);
    server_->ClearFaults();
    server_->ClearRecords();
    server_->SetFault(c.path, {.endless = true});
    // The three cases share one installed set. This works because a failed update must leave that
    // set as it was, which Holds(local) confirms before the next case begins.
    EXPECT_EQ(Update(), std::optional<bool>(false));
    EXPECT_EQ(server_->RequestCount(c.path), 2u);  // each attempt stopped at its limit, then retried
    EXPECT_TRUE(Holds(local));
    EXPECT_FALSE(fs::exists(PackageRoot() / (endless + ".tmp")));
  }
  // A package within the limit goes through.
  server_->ClearFaults();
  EXPECT_EQ(Update(), std::optional<bool>(true));
  EXPECT_TRUE(Holds(remote));
}

struct Sampler : engine::Component {};

TEST_F(PackageUpdaterLimitsTest, NoMoreDownloadsRunAtOnceThanTheSettingAllows) {
  PackageConfig::MaxParallelDownloads = 2;
  const std::vector<std::string> paths = PathsInDistinctPackages(6);
  std::vector<Pack::PackFile> files;
  for (size_t i = 0; i < paths.size(); ++i)
    files.push_back({paths[i], Noise(40000, static_cast<unsigned>(i))});
  Install({}, "1.4.2.1");
  Pack::PackSummary remote = Publish(files, "1.4.2.2");
  // Slow enough that downloads started together overlap.
  server_->SetFaultForAll({.trickleBytes = 8192, .trickleIntervalMs = 5});

  std::size_t most = 0;
  auto* sampler = engine::Object::Create("Sampler")->AddComponent<Sampler>();
  // The counter is passed as a parameter because a coroutine copies its parameters, here the
  // reference, into its frame. A capture would live in the temporary lambda, which is gone by the
  // time the task resumes after its first NextFrame.
  sampler->StartTask([](std::size_t& most) -> engine::Task<> {
    for (;;) {
      most = std::max(most, engine::HttpClient::ActiveCount());
      co_await engine::NextFrame();
    }
  }(most));
  EXPECT_EQ(Update(), std::optional<bool>(true));
  EXPECT_TRUE(Holds(remote));
  // Equality checks both sides: six downloads never exceed the two allowed, and two really did
  // overlap, so the limit was reached.
  EXPECT_EQ(most, 2u);
}

TEST(PackageUpdaterSinkTest, ABackedUpWriterShowsAsFullUntilTheDiskCatchesUp) {
  const fs::path file = fs::temp_directory_path() / ("wrenfel-sink-" + std::to_string(::getpid()));
  // Every worker thread held, so no block reaches the disk yet.
  std::promise<void> release;
  // A shared future can be copied into each blocking job, so a single set_value releases them all.
  std::shared_future<void> released = release.get_future().share();
  for (unsigned i = 0; i < engine::WorkerPool::ThreadCount(); ++i)
    engine::WorkerPool::Post([released] { released.wait(); });

  const std::string bytes = Noise(8u << 20, 3);
  PackageUpdaterSink sink(file);
  sink.Begin();
  std::size_t written = 0;
  // The size check ends the loop after at most 128 blocks of 64 KiB, the whole 8 MiB, should the
  // sink never report itself full.
  while (!sink.Full() && written < bytes.size()) {
    sink.Take({reinterpret_cast<const uint8_t*>(bytes.data()) + written, 64 * 1024});
    written += 64 * 1024;
  }
  EXPECT_TRUE(sink.Full());
  EXPECT_LE(written, PackageUpdaterSink::kMaxQueuedBytes + (1u << 20));

  release.set_value();
  engine::WorkerPool::WaitIdle();
  EXPECT_FALSE(sink.Full());
  // The remainder starts at the offset where the loop stopped, so the sink receives each byte once
  // and in order, as the digest comparison at the end requires.
  sink.Take({reinterpret_cast<const uint8_t*>(bytes.data()) + written, bytes.size() - written});
  sink.End();
  engine::WorkerPool::WaitIdle();
  ASSERT_TRUE(sink.Ended());
  sink.Complete();
  engine::crypto::Digester md5(engine::crypto::DigestKind::Md5);
  md5.Update(std::string_view(bytes));
  EXPECT_EQ(sink.Digest(), md5.FinishHex());
  fs::remove(file);
  engine::WorkerPool::ResetForTests();
}

}  // namespace
}  // namespace Wrenfel::Package::testing

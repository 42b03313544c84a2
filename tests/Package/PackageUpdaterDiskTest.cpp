// Disk full and failing file operations during an update: the update ends with false and a clear
// error while the old set stays in force, or, when the failure comes after the commit point, with
// true and the new set; either way the next update brings the data folder to the remote set.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/WorkerPool.h"
#include "tests/Package/PackageUpdaterFixture.h"

namespace Wrenfel::Package::testing {
namespace {

using detail::UpdaterFileOp;

const char* OpName(UpdaterFileOp op) {
  switch (op) {
    case UpdaterFileOp::Write:
      return "write";
    case UpdaterFileOp::Rename:
      return "rename";
    case UpdaterFileOp::Link:
      return "link";
    case UpdaterFileOp::Remove:
      return "remove";
  }
  return "?";
}

class PackageUpdaterDiskTest : public PackageUpdaterTest {
 protected:
  void SetUp() override {
    PackageUpdaterTest::SetUp();
    PackageConfig::DownloadRetryCount = 1;
    paths_ = PathsInDistinctPackages(4);
    // Updated, unchanged, dropped; new.
    oldFiles_ = {{paths_[0], Noise(30000, 1)}, {paths_[1], Noise(30000, 2)}, {paths_[2], Noise(30000, 3)}};
    newFiles_ = {{paths_[0], Noise(200000, 4)}, {paths_[1], Noise(30000, 2)}, {paths_[3], Noise(200000, 5)}};
    remote_ = Publish(newFiles_, "1.4.2.2");
  }
  void TearDown() override {
    if (mounted_) ::umount2(DataFolder().c_str(), MNT_DETACH);
    PackageUpdaterTest::TearDown();
  }

  // A tmpfs of this size over the data folder, in a mount namespace of this test's own. Empty
  // when it cannot be had; then the reason.
  std::string MountSmallDisk(size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("no mount namespace here: ") + std::strerror(errno);
    std::string size = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", DataFolder().c_str(), "tmpfs", 0, size.c_str()) == 0;
    if (!mounted_) return std::string("no tmpfs here: ") + std::strerror(errno);
    // Threads that were running before the unshare keep the old namespace: when the worker pool's
    // were (earlier tests in this process), they would write the packages to the real disk.
    if (!WorkersSeeTheSmallDisk()) return "the worker threads run outside this test's mount namespace";
    return {};
  }

  static bool OnSmallDisk(const fs::path& folder) {
    struct statfs disk {};
    return ::statfs(folder.c_str(), &disk) == 0 &&
           disk.f_type == static_cast<decltype(disk.f_type)>(TMPFS_MAGIC) &&
           static_cast<uint64_t>(disk.f_blocks) * disk.f_bsize <= (uint64_t{64} << 20);
  }

  bool WorkersSeeTheSmallDisk() const {
    std::atomic<bool> outside = false;
    const fs::path folder = DataFolder();
    for (unsigned i = 0; i < engine::WorkerPool::ThreadCount() * 4; ++i)
      engine::WorkerPool::Post([&outside, folder] {
        if (!OnSmallDisk(folder)) outside = true;
      });
    engine::WorkerPool::WaitIdle();
    return !outside;
  }

  // Fills what is left of the small disk that holds the folder; never a disk larger than 64 MiB.
  static void FillDisk(const fs::path& folder) {
    struct statfs disk {};
    ASSERT_EQ(::statfs(folder.c_str(), &disk), 0) << std::strerror(errno);
    ASSERT_EQ(disk.f_type, static_cast<decltype(disk.f_type)>(TMPFS_MAGIC))
        << folder << " is not on the test's tmpfs";
    ASSERT_LE(static_cast<uint64_t>(disk.f_blocks) * disk.f_bsize, uint64_t{64} << 20)
        << folder << " is on a large disk";
    std::FILE* ballast = std::fopen((folder / "ballast").c_str(), "wb");
    ASSERT_NE(ballast, nullptr);
    std::setvbuf(ballast, nullptr, _IONBF, 0);
    const std::string block(4096, 'b');
    while (std::fwrite(block.data(), 1, block.size(), ballast) == block.size()) {
    }
    std::fclose(ballast);
  }

  std::vector<std::string> paths_;
  std::vector<Pack::PackFile> oldFiles_, newFiles_;
  Pack::PackSummary remote_;
  bool mounted_ = false;
};

TEST_F(PackageUpdaterDiskTest, AFullDiskKeepsTheOldSetInForce) {
  if (const std::string missing = MountSmallDisk(2 << 20); !missing.empty()) GTEST_SKIP() << missing;
  for (std::string moment : {"during the downloads", "at the manifest write"}) {
    SCOPED_TRACE(moment);
    Pack::PackSummary local = Install(oldFiles_, "1.4.2.1");
    PackageConfig::Version = "before";
    errors_.clear();
    tips_.clear();
    fs::path ballast = DataFolder() / "ballast";
    fs::remove(ballast);
    if (moment == "during the downloads") {
      // Room for the old set and a little more, not for the new packages.
      FillDisk(DataFolder());
      fs::resize_file(ballast, fs::file_size(ballast) - 150000);
    } else {
      detail::SetUpdaterFileFault([&](UpdaterFileOp op, const fs::path& file) {
        if (op == UpdaterFileOp::Write && file.filename() == "Packages.manifest.new") FillDisk(DataFolder());
        return std::error_code();
      });
    }

    EXPECT_EQ(Update(), false);
    detail::SetUpdaterFileFault({});

    EXPECT_TRUE(Holds(local));
    EXPECT_EQ(PackageConfig::Version, "before");
    EXPECT_GE(Errors("No space left on device"), 1u) << ::testing::PrintToString(errors_);
    fs::remove(ballast);
  }

  // With room again, the next update brings the new set.
  EXPECT_EQ(Update(), true);
  EXPECT_TRUE(Holds(remote_));
}

TEST_F(PackageUpdaterDiskTest, AnyFailingFileStepLeavesOneWholeSetAndTheNextUpdateRepairs) {
  // A dry run lists the steps: each file written, and each rename, link and removal in order.
  Install(oldFiles_, "1.4.2.1");
  std::vector<std::pair<UpdaterFileOp, fs::path>> steps;
  detail::SetUpdaterFileFault([&](UpdaterFileOp op, const fs::path& file) {
    std::pair step{op, file};
    // A file is written in many chunks; its first write stands for all.
    if (op != UpdaterFileOp::Write || std::find(steps.begin(), steps.end(), step) == steps.end())
      steps.push_back(step);
    return std::error_code();
  });
  ASSERT_EQ(Update(), true);
  ASSERT_TRUE(Holds(remote_));
  detail::SetUpdaterFileFault({});
  std::map<UpdaterFileOp, int> kinds;
  for (const auto& step : steps) ++kinds[step.first];
  // Two package downloads, the commit's journal and the manifest; the commit's renames, one kept
  // link and removals.
  EXPECT_EQ(kinds[UpdaterFileOp::Write], 4);
  EXPECT_GE(kinds[UpdaterFileOp::Rename], 4);
  EXPECT_GE(kinds[UpdaterFileOp::Link], 1);

  for (size_t failing = 0; failing < steps.size(); ++failing) {
    const auto [op, target] = steps[failing];
    // The same file can meet the same operation twice (a kept file removed before the link and
    // after the commit): the failing one is the same occurrence as in the dry run.
    const size_t occurrence = std::count(steps.begin(), steps.begin() + failing, steps[failing]);
    SCOPED_TRACE(std::string(OpName(op)) + " " + target.filename().string() + " #" +
                 std::to_string(occurrence));
    Pack::PackSummary local = Install(oldFiles_, "1.4.2.1");
    PackageConfig::Version = "before";
    for (const auto& entry : fs::directory_iterator(PackageRoot()))
      if (!PackageManifest::IsPackageFileName(entry.path().filename().string())) fs::remove(entry.path());
    errors_.clear();
    size_t seen = 0;
    detail::SetUpdaterFileFault([&](UpdaterFileOp o, const fs::path& file) {
      bool same = o == op && file == target;
      return same && seen++ == occurrence ? std::make_error_code(std::errc::io_error) : std::error_code();
    });

    std::optional<bool> result = Update();
    detail::SetUpdaterFileFault({});

    ASSERT_TRUE(result.has_value());
    if (*result) {
      // Only the removals of kept old files and of the journal come after the commit point; they
      // leave stray files.
      EXPECT_EQ(op, UpdaterFileOp::Remove);
      EXPECT_EQ(PackageConfig::Version, "1.4.2.2");
    } else {
      EXPECT_TRUE(Holds(local));
      EXPECT_EQ(PackageConfig::Version, "before");
      EXPECT_GE(Errors("Input/output error"), 1u) << ::testing::PrintToString(errors_);
    }
    EXPECT_EQ(Update(), true);
    EXPECT_TRUE(Holds(remote_));
  }
}

}  // namespace
}  // namespace Wrenfel::Package::testing

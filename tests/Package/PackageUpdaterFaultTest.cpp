// Server faults at each position among the parallel package downloads: the update reports false
// within its time-outs, commits nothing, and keeps the downloads that succeeded as ".tmp" files.
#include <gtest/gtest.h>

#include "tests/Package/PackageUpdaterFixture.h"

namespace Wrenfel::Package::testing {
namespace {

struct ServerFault {
  const char* name;
  testserver::Fault fault;  // on one package path
  bool refuseAll;           // the server closes its port once the downloads start
  bool succeeds;
};

std::ostream& operator<<(std::ostream& out, const ServerFault& f) { return out << f.name; }

// Time-outs of 2 s and two attempts per package keep the table quick; one test elsewhere runs the
// real 15 s time-out.
constexpr int kTimeout = 2;
constexpr int kAttempts = 2;

class PackageUpdaterFaultTest : public PackageUpdaterTest, public ::testing::WithParamInterface<ServerFault> {
 protected:
  void SetUp() override {
    PackageUpdaterTest::SetUp();
    PackageUpdaterTestPeer::SetDownloadTimeout(kTimeout);
    PackageConfig::DownloadRetryCount = kAttempts;
    paths_ = PathsInDistinctPackages(3);
    for (size_t i = 0; i < paths_.size(); ++i) {
      oldFiles_.push_back({paths_[i], Noise(20000, static_cast<unsigned>(i))});
      newFiles_.push_back({paths_[i], Noise(20000, static_cast<unsigned>(i + 10))});
    }
    remote_ = Publish(newFiles_, "1.4.2.2");
    // The update list in download order: every package but the locale's changed.
    for (const auto& [name, hash] : remote_.manifest.PackageHash)
      if (name != PackageOf(kLocale.logicalPath)) order_.push_back(name);
    ASSERT_EQ(order_.size(), 3u);
  }

  std::vector<std::string> paths_;
  std::vector<Pack::PackFile> oldFiles_, newFiles_;
  Pack::PackSummary remote_;
  std::vector<std::string> order_;
};

TEST_P(PackageUpdaterFaultTest, AtEachPositionNothingIsCommitted) {
  const ServerFault& f = GetParam();
  for (size_t position = 0; position < order_.size(); ++position) {
    SCOPED_TRACE("position " + std::to_string(position));
    Pack::PackSummary local = Install(oldFiles_, "1.4.2.1");
    PackageConfig::Version = "before";
    for (const std::string& name : order_) fs::remove(PackageRoot() / (name + ".tmp"));
    server_->ClearFaults();
    server_->SetRefusing(false);
    server_->SetFault("/Packages/" + order_[position], f.fault);
    int refusals = 0;
    if (f.refuseAll) {
      refusals = PackageNotify::OnTipsChanged.Add([this](const std::optional<std::string>& text, bool) {
        if (text && text->starts_with("Updating to")) server_->SetRefusing(true);
      });
    }

    std::optional<bool> result = Update({30000});
    PackageNotify::OnTipsChanged.Remove(refusals);

    ASSERT_EQ(result, f.succeeds);
    // Every attempt ends by its time-out; the frames between attempts add next to nothing.
    EXPECT_LT(std::chrono::duration<double>(elapsed_).count(), kTimeout * kAttempts + 2.0);
    if (f.succeeds) {
      EXPECT_TRUE(Holds(remote_));
      EXPECT_EQ(PackageConfig::Version, "1.4.2.2");
      continue;
    }
    EXPECT_TRUE(Holds(local));
    EXPECT_EQ(PackageConfig::Version, "before");
    std::set<std::string> kept;
    if (!f.refuseAll)
      for (size_t i = 0; i < order_.size(); ++i)
        if (i != position) kept.insert(order_[i]);
    EXPECT_EQ(TempFiles(), kept);
    EXPECT_EQ(Errors("Update package failed: success=" + std::to_string(kept.size()) +
                     ", failed=" + std::to_string(3 - kept.size())),
              1u);
    errors_.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PackageUpdaterFaultTest,
    ::testing::Values(
        ServerFault{"ErrorStatus", {.status = 503}, false, false},
        ServerFault{"CutShort", {.truncate = true}, false, false},
        ServerFault{"NoAnswerWithinTheTimeOut", {.delayMs = 3000}, false, false},
        ServerFault{"BodySlowerThanTheTimeOut", {.trickleBytes = 200, .trickleIntervalMs = 50}, false, false},
        ServerFault{"SlowBodyWithinTheTimeOut", {.trickleBytes = 4000, .trickleIntervalMs = 20}, false, true},
        ServerFault{"Refused", {}, true, false}),
    [](const ::testing::TestParamInfo<ServerFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Wrenfel::Package::testing

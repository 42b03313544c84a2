/*
 * Checks the order and content of what PackageNotify sends out: a console line, a raised event, or
 * both. Each test adds listeners to the static events, calls one of the change functions and
 * compares what was raised with the lines captured by the fixture. Tips and versions are logged
 * before they are raised, while progress and corrupted packages are raised without a line.
 * Progress is also stored, so that it can be read back inside a listener.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Log/Log.h"
#include "Package/PackageNotify.h"
#include "engine/core/Console.h"
#include "engine/core/TestSupport.h"

namespace Wrenfel::Package {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::Pair;

// One captured console line; the stack text that the console also passes is dropped.
struct ConsoleLine {
  std::string message;
  engine::LogType type;
};

// Captures the console output of each test, with the time prefix still in place.
class PackageNotifyTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    listener_ = engine::Console::AddListener(
        [this](const std::string& message, const std::string&, engine::LogType type) {
          lines_.push_back({message, type});
        });
  }
  void TearDown() override {
    // The listener captures this fixture and must not outlive it.
    engine::Console::RemoveListener(listener_);
    EngineTest::TearDown();
  }

  std::vector<ConsoleLine> lines_;
  int listener_ = 0;
};

// The time prefix of every log line: "yyyy-MM-ddTHH:mm:ss.fff ".
constexpr const char* kStamp = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ";

// The flag decides the level: true logs an error, false an ordinary line.
TEST_F(PackageNotifyTest, ChangeTipsLogsAtTheFlagsLevelThenRaises) {
  struct Case {
    bool isError;
    engine::LogType type;
  };
  for (const Case& c : {Case{true, engine::LogType::Error}, Case{false, engine::LogType::Log}}) {
    SCOPED_TRACE(c.isError);
    lines_.clear();
    std::vector<std::pair<std::optional<std::string>, bool>> raised;
    auto handle = PackageNotify::OnTipsChanged.Add([&](const std::optional<std::string>& tips, bool isError) {
      // The line is out before any listener runs.
      EXPECT_EQ(lines_.size(), 1u);
      // Copies the text, since the vector is read after the call has returned.
      raised.emplace_back(tips, isError);
    });

    // The braces must come out unchanged, which shows that the text is not used as a format
    // string.
    PackageNotify::ChangeTips("Copy {0} failed: 404", c.isError);

    ASSERT_EQ(lines_.size(), 1u);
    // MatchesRegex covers the whole message, so nothing may follow the text. The braces are
    // escaped because the pattern would read them as a repeat count.
    EXPECT_THAT(lines_[0].message, MatchesRegex(std::string(kStamp) + "Copy \\{0\\} failed: 404"));
    EXPECT_EQ(lines_[0].type, c.type);
    EXPECT_THAT(raised, ElementsAre(Pair(std::optional<std::string>("Copy {0} failed: 404"), c.isError)));
    // The listener refers to this round's vector, which ends with the round; left in place, it
    // would be called in the next round with a dead reference.
    PackageNotify::OnTipsChanged.Remove(handle);
  }
}

TEST_F(PackageNotifyTest, ChangeTipsWithoutTextLogsEmptyAndPassesUnset) {
  std::vector<std::optional<std::string>> raised;
  PackageNotify::OnTipsChanged.Add(
      [&](const std::optional<std::string>& tips, bool) { raised.push_back(tips); });

  PackageNotify::ChangeTips(std::nullopt, false);
  PackageNotify::ChangeTips(std::string(), false);

  ASSERT_EQ(lines_.size(), 2u);
  // The pattern matches the whole line, so nothing but the time prefix may be there.
  EXPECT_THAT(lines_[0].message, MatchesRegex(kStamp));
  EXPECT_THAT(lines_[1].message, MatchesRegex(kStamp));
  // In the log the two calls look alike, but listeners can tell an unset text from an empty one.
  EXPECT_THAT(raised, ElementsAre(std::nullopt, std::optional<std::string>("")));
}

TEST_F(PackageNotifyTest, ChangeVersionLogsThenRaises) {
  std::vector<std::string> raised;
  PackageNotify::OnVersionChanged.Add([&](const std::string& version) { raised.push_back(version); });

  PackageNotify::ChangeVersion("1.0.7");

  // One line at the ordinary level, with the version behind a fixed text.
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_THAT(lines_[0].message, MatchesRegex(std::string(kStamp) + "Package version 1\\.0\\.7"));
  EXPECT_EQ(lines_[0].type, engine::LogType::Log);
  EXPECT_THAT(raised, ElementsAre("1.0.7"));
}

TEST_F(PackageNotifyTest, CorruptedPackageRaisesWithoutLogging) {
  std::vector<std::pair<std::string, std::string>> raised;
  PackageNotify::OnPackageCorrupted.Add(
      [&](const std::string& path, const std::string& hash) { raised.emplace_back(path, hash); });

  PackageNotify::CorruptedPackage("/data/Packages/ab12", "d41d8cd98f00b204e9800998ecf8427e");

  // Listeners get the path and hash, but the console stays silent, so reporting is left to them.
  EXPECT_TRUE(lines_.empty());
  EXPECT_THAT(raised, ElementsAre(Pair("/data/Packages/ab12", "d41d8cd98f00b204e9800998ecf8427e")));
}

TEST_F(PackageNotifyTest, ProgressRaisesForEveryWriteAndEveryListener) {
  EXPECT_EQ(PackageNotify::Progress(), 0.0f);
  std::vector<std::string> calls;
  // Added two times with another listener in between, so each write calls it twice and the order
  // of the calls can be seen.
  auto twice = [&](float value) { calls.push_back("twice " + std::to_string(value)); };
  PackageNotify::OnProgressChanged.Add(twice);
  PackageNotify::OnProgressChanged.Add([&](float value) {
    EXPECT_EQ(PackageNotify::Progress(), value);  // stored before the raise
    calls.push_back("other " + std::to_string(value));
  });
  PackageNotify::OnProgressChanged.Add(twice);

  PackageNotify::SetProgress(0.2f);
  // The same value again still raises, so listeners cannot take a call as a sign that the value
  // has changed.
  PackageNotify::SetProgress(0.2f);
  PackageNotify::SetProgress(1.5f);  // not clamped

  // Three writes reach three registrations each, in the order in which they were added, which
  // makes nine calls. std::to_string prints six decimals.
  EXPECT_THAT(calls, ElementsAre("twice 0.200000", "other 0.200000", "twice 0.200000",  //
                                 "twice 0.200000", "other 0.200000", "twice 0.200000",  //
                                 "twice 1.500000", "other 1.500000", "twice 1.500000"));
  EXPECT_EQ(PackageNotify::Progress(), 1.5f);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(PackageNotifyTest, ExtractionOfFivePackagesStepsFromPointTwoToOne) {
  std::vector<float> raised;
  PackageNotify::OnProgressChanged.Add([&](float value) { raised.push_back(value); });

  PackageNotify::SetProgress(0.2f);
  const int n = 5;
  for (int i = 0; i < n; ++i) {
    // The step that the extraction takes for each package: a fifth of 0.8, or 0.16. The values run
    // 0.2, 0.36, 0.52, 0.68, 0.84 and 1.0, which makes six with the start.
    PackageNotify::SetProgress(PackageNotify::Progress() + (1.0f / static_cast<float>(n)) * 0.8f);
  }
  ASSERT_EQ(raised.size(), 6u);
  for (size_t i = 1; i < raised.size(); ++i) EXPECT_NEAR(raised[i] - raised[i - 1], 0.16f, 1e-6f);
  // The sum of float steps may miss 1 by a rounding error, hence the tolerance; the closing write
  // below sets exactly 1.
  EXPECT_NEAR(PackageNotify::Progress(), 1.0f, 1e-6f);

  PackageNotify::SetProgress(1.0f);
  EXPECT_EQ(PackageNotify::Progress(), 1.0f);
}

TEST_F(PackageNotifyTest, RemovingAListenerThatWasNeverAddedChangesNothing) {
  std::vector<std::string> calls;
  const int first =
      PackageNotify::OnVersionChanged.Add([&](const std::string&) { calls.push_back("first"); });
  PackageNotify::OnVersionChanged.Add([&](const std::string&) { calls.push_back("second"); });
  // Far above the handle just received, so it belongs to no listener. Zero, on the next line, must
  // match none either.
  PackageNotify::OnVersionChanged.Remove(first + 1000);  // never added
  PackageNotify::OnVersionChanged.Remove(0);

  PackageNotify::ChangeVersion("2.0");

  // Both listeners still run, in the order in which they were added.
  EXPECT_THAT(calls, ElementsAre("first", "second"));
}

}  // namespace
}  // namespace Wrenfel::Package

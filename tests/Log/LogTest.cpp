/*
 * Checks how Log turns arguments into one stamped line and passes it to its sinks: the built-in
 * console first, then the added ones in order, each with its own lowest level. A fixed clock makes
 * whole lines comparable. The recorders and a console listener append to the same vector, so its
 * order is the order of delivery. Log is static and shares ownership of the sinks, while a
 * recorder only refers to its vector, so no line may be logged to it once that vector is gone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "Log/ConsoleLogger.h"
#include "Log/Log.h"
#include "engine/core/Console.h"
#include "engine/core/TestSupport.h"

namespace Wrenfel {
namespace {

using namespace std::chrono;

// 2024-05-01T08:03:09.045 UTC
const system_clock::time_point kMay1 = sys_days{2024y / 5 / 1} + 8h + 3min + 9s + 45ms;
const std::string kStamp = "2024-05-01T08:03:09.045 ";

struct Line {
  std::string sink;
  LogLevel level;
  std::string text;
};

// Keeps a reference to the caller's vector, which therefore has to outlive every write through
// this sink.
class RecordingLogger : public Logger {
 public:
  RecordingLogger(std::string name, std::vector<Line>& lines, LogLevel level = LogLevel::Debug)
      : name_(std::move(name)), lines_(lines) {
    Level = level;
  }
  // Does no filtering of its own, so a recorded line shows that the sender let it through for this
  // sink's Level.
  void WriteLog(LogLevel level, const std::string& message) override {
    lines_.push_back({name_, level, message});
  }

 private:
  std::string name_;
  std::vector<Line>& lines_;
};

class ThrowingLogger : public Logger {
 public:
  void WriteLog(LogLevel, const std::string&) override { throw std::runtime_error("sink failed"); }
};

// Records the engine console as one more "sink" so the order against added sinks shows.
class LogTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the clock, echo and listener changes
    // lie inside its lifetime.
    EngineTest::SetUp();
    Log::SetClockForTests([] { return kMay1; });
    engine::Console::SetEcho(false);
    listener_ = engine::Console::AddListener(
        [this](const std::string& message, const std::string&, engine::LogType type) {
          // The listener gets a message kind and no LogLevel, so the kind goes into the sink name
          // and Debug is only a filler.
          lines_.push_back({std::string("console:") + engine::LogTypeName(type), LogLevel::Debug, message});
        });
  }
  void TearDown() override {
    // The listener captures this fixture, so it must be gone before the fixture is destroyed.
    engine::Console::RemoveListener(listener_);
    engine::Console::SetEcho(true);
    EngineTest::TearDown();
  }

  std::shared_ptr<RecordingLogger> AddRecorder(const std::string& name, LogLevel level = LogLevel::Debug) {
    auto sink = std::make_shared<RecordingLogger>(name, lines_, level);
    Log::AddLogger(sink);
    return sink;
  }

  std::vector<std::string> Sinks() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) names.push_back(line.sink);
    return names;
  }

  std::vector<Line> lines_;
  int listener_ = 0;
};

TEST_F(LogTest, LineIsTimestampBlankAndJoinedArguments) {
  AddRecorder("r");
  const char* null = nullptr;
  Log::Info("Download:", "https://x.example/a b", "success");
  Log::Info("a", null, "b");
  Log::Info();
  Log::Info(1, 2.5, true, std::string("s"));
  // Four calls give eight entries, with the recorder's at the odd indices. A null argument becomes
  // empty text but keeps its separators, hence the two blanks in "a  b"; a call without arguments
  // leaves the stamp and its trailing blank.
  ASSERT_EQ(lines_.size(), 8u);  // each line reaches the console and the recorder
  EXPECT_EQ(lines_[1].text, kStamp + "Download: https://x.example/a b success");
  EXPECT_EQ(lines_[3].text, kStamp + "a  b");
  EXPECT_EQ(lines_[5].text, kStamp);
  EXPECT_EQ(lines_[7].text, kStamp + "1 2.5 True s");
}

TEST_F(LogTest, FormattedOperationsUseCompositeFormatting) {
  AddRecorder("r");
  Log::Debugf("{0,-4}|{1:F1}|{{x}}", "ab", 2.25);
  Log::Infof("{0}/{1}", LogLevel::Warn, static_cast<LogLevel>(9));
  EXPECT_EQ(lines_.back().text, kStamp + "Warn/9");
  Log::Fatalf("no args");
  ASSERT_EQ(lines_.back().text, kStamp + "no args");
  // Index 0 is the recorder's entry, because the console sink starts at Info and skips the Debug
  // line.
  EXPECT_EQ(lines_[0].text, kStamp + "ab  |2.2|{x}");
}

TEST_F(LogTest, EachOperationWritesAtItsLevel) {
  AddRecorder("r");
  Log::Debug("x");
  Log::Info("x");
  Log::Notice("x");
  Log::Warn("x");
  Log::Error("x");
  Log::Fatal("x");
  Log::Debugf("x");
  Log::Infof("x");
  Log::Noticef("x");
  Log::Warnf("x");
  Log::Errorf("x");
  Log::Fatalf("x");
  std::vector<LogLevel> levels;
  for (const Line& line : lines_)
    if (line.sink == "r") levels.push_back(line.level);
  using L = LogLevel;
  EXPECT_EQ(levels, (std::vector<L>{L::Debug, L::Info, L::Notice, L::Warn, L::Error, L::Fatal, L::Debug,
                                    L::Info, L::Notice, L::Warn, L::Error, L::Fatal}));
}

TEST_F(LogTest, BuiltInConsoleSinkStartsAtInfoAndMapsLevelsToMessageKinds) {
  Log::Debug("d");
  Log::Info("i");
  Log::Notice("n");
  Log::Warn("w");
  Log::Error("e");
  Log::Fatal("f");
  // Six calls leave five entries: Debug is below the console's level, Notice and Warn share the
  // warning kind, and Error and Fatal share the error kind.
  EXPECT_EQ(Sinks(), (std::vector<std::string>{"console:Log", "console:Warning", "console:Warning",
                                               "console:Error", "console:Error"}));
  EXPECT_EQ(lines_[0].text, kStamp + "i");
}

TEST_F(LogTest, LevelsFilterPerSinkInTheOrderAdded) {
  AddRecorder("info", LogLevel::Info);
  AddRecorder("warn", LogLevel::Warn);
  AddRecorder("error", LogLevel::Error);
  Log::Warn("w");
  EXPECT_EQ(Sinks(), (std::vector<std::string>{"console:Warning", "info", "warn"}));
  // Cleared so that the check below sees only the Debug line, which is under the level of all four
  // sinks.
  lines_.clear();
  Log::Debug("d");
  EXPECT_TRUE(lines_.empty());
}

TEST_F(LogTest, SinkAddedTwiceGetsEachLineTwiceAndNullIsIgnored) {
  auto sink = AddRecorder("r");
  Log::AddLogger(sink);
  Log::AddLogger(nullptr);
  Log::Info("x");
  EXPECT_EQ(Sinks(), (std::vector<std::string>{"console:Log", "r", "r"}));
}

TEST_F(LogTest, ThrowingSinkStopsTheLineAndReachesTheCaller) {
  Log::AddLogger(std::make_shared<ThrowingLogger>());
  AddRecorder("after");
  EXPECT_THROW(Log::Info("x"), std::runtime_error);
  // The console comes before the throwing sink and already has the line; the recorder added after
  // it gets nothing.
  EXPECT_EQ(Sinks(), (std::vector<std::string>{"console:Log"}));
}

// The text is built before delivery starts, so a pattern error leaves no sink with a partial or
// stray line.
TEST_F(LogTest, BadPatternThrowsBeforeAnySink) {
  AddRecorder("r");
  EXPECT_THROW(Log::Infof("{1}", "only one"), FormatError);
  EXPECT_THROW(Log::Debugf("{", 1), FormatError);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(LogTest, ConsoleKeepsBracesAndDropsUnknownLevels) {
  ConsoleLogger console;
  console.WriteLog(LogLevel::Info, "{0} {x} }{");
  console.WriteLog(static_cast<LogLevel>(6), "dropped");
  console.WriteLog(static_cast<LogLevel>(-1), "dropped");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].text, "{0} {x} }{");  // the message is the argument of the pattern, not a pattern
  EXPECT_EQ(std::string_view(ConsoleLogger::format), "{0}");
  Log::Info("{0}");
  EXPECT_EQ(lines_.back().text, kStamp + "{0}");
}

// Derives from the engine fixture directly, because LogTest pins the clock and one test here needs
// the real one.
class LogTimestampTest : public engine::testing::EngineTest {};

TEST_F(LogTimestampTest, FormatsUtcWithTruncatedMilliseconds) {
  // Rounding instead of truncating would carry 999999 microseconds over into the year 2000 in the
  // second case.
  EXPECT_EQ(Log::FormatTimestamp(kMay1), "2024-05-01T08:03:09.045");
  EXPECT_EQ(Log::FormatTimestamp(sys_days{1999y / 12 / 31} + 23h + 59min + 59s + 999999us),
            "1999-12-31T23:59:59.999");
  EXPECT_EQ(Log::FormatTimestamp(system_clock::time_point{}), "1970-01-01T00:00:00.000");
}

TEST_F(LogTimestampTest, RealClockLinesHaveTheStampShape) {
  std::vector<Line> lines;
  Log::AddLogger(std::make_shared<RecordingLogger>("r", lines));
  engine::Console::SetEcho(false);
  Log::Debug("now");
  engine::Console::SetEcho(true);
  // Has to come before the assertion as well, since a failing ASSERT returns from the test at once
  // and destroys the vector.
  Log::ResetForTests();  // before `lines` goes
  ASSERT_EQ(lines.size(), 1u);
  // Digits where the shape has "d", the other characters as they stand.
  const std::string shape = "dddd-dd-ddTdd:dd:dd.ddd now";
  // Fatal on a mismatch, because the loop indexes the text by the length of the shape.
  ASSERT_EQ(lines[0].text.size(), shape.size()) << lines[0].text;
  for (std::size_t k = 0; k < shape.size(); ++k) {
    const char c = lines[0].text[k];
    EXPECT_TRUE(shape[k] == 'd' ? (c >= '0' && c <= '9') : c == shape[k]) << lines[0].text;
  }
}

}  // namespace
}  // namespace Wrenfel

/*
 * Sends log lines through the static Logger into targets that record them, and checks their order,
 * text and level prefix. The target list outlives a single test, so the fixture empties it before
 * and after each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tabledata/DebuggerTarget.h"
#include "tabledata/Logger.h"

namespace quillet {
namespace {

class Recorder : public LogTarget {
 public:
  Recorder(std::string name, std::vector<std::string>* lines) : name_(std::move(name)), lines_(lines) {}
  void WriteLog(LogLevel level, const std::string& msg) override {
    // The prefix already ends in a space, so a whole line looks like "a:quillet [Info] i".
    lines_->push_back(name_ + ":" + LevelToString(level) + msg);
  }

 private:
  std::string name_;
  std::vector<std::string>* lines_;
};

class QuilletLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { Logger::ClearTargets(); }
  // Otherwise the list would keep Recorders whose pointer leads into this fixture's destroyed
  // lines.
  void TearDown() override { Logger::ClearTargets(); }
  std::vector<std::string> lines;
};

TEST_F(QuilletLoggerTest, EachLineGoesToEverySinkInOrder) {
  Logger::AddTarget(std::make_shared<Recorder>("a", &lines));
  Logger::AddTarget(std::make_shared<DebuggerTarget>());
  Logger::AddTarget(std::make_shared<Recorder>("b", &lines));
  // A line reaches both recorders before the next one is written, hence the interleaved order
  // below. The debugger target between them must not keep a line from reaching the second.
  Logger::DebugLine("table {0} has {1} rows", "Items", 3);
  Logger::InfoLine("i");
  Logger::WarningLine("w{0}", 'x');
  Logger::ErrorLine("e");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "a:quillet [Debug] table Items has 3 rows", "b:quillet [Debug] table Items has 3 rows",
                       "a:quillet [Info] i", "b:quillet [Info] i", "a:quillet [Warn] wx",
                       "b:quillet [Warn] wx", "a:quillet [Error] e", "b:quillet [Error] e"}));
}

TEST_F(QuilletLoggerTest, ClearTargetsStopsOutputButNotFormatErrors) {
  Logger::AddTarget(std::make_shared<Recorder>("a", &lines));
  Logger::ClearTargets();
  Logger::InfoLine("gone {0}", 1);
  EXPECT_TRUE(lines.empty());
  // Formatting runs even with no target to write to: {1} asks for a second argument and only one
  // is given.
  EXPECT_THROW(Logger::InfoLine("bad {1}", 1), FormatError);
  EXPECT_THROW(Logger::AddTarget(nullptr), std::invalid_argument);
}

TEST(QuilletLogTarget, LevelToStringNamesTheFourLevelsAndUnknown) {
  EXPECT_EQ(LogTarget::LevelToString(LogLevel::Debug), "quillet [Debug] ");
  EXPECT_EQ(LogTarget::LevelToString(LogLevel::Info), "quillet [Info] ");
  EXPECT_EQ(LogTarget::LevelToString(LogLevel::Warnning), "quillet [Warn] ");
  EXPECT_EQ(LogTarget::LevelToString(LogLevel::Error), "quillet [Error] ");
  // 4 and -1 match none of the named levels, so they must fall through to the Unknown text.
  EXPECT_EQ(LogTarget::LevelToString(static_cast<LogLevel>(4)), "quillet [Unknown] ");
  EXPECT_EQ(LogTarget::LevelToString(static_cast<LogLevel>(-1)), "quillet [Unknown] ");
}

}  // namespace
}  // namespace quillet

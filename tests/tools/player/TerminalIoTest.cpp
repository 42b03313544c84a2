#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/tools/player/PtyScreen.h"
#include "tools/player/TerminalIo.h"

namespace {

// A pipe as standard input and a temporary file as the screen.
class TerminalIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
    screen_ = std::tmpfile();
    ASSERT_NE(screen_, nullptr);
  }
  void TearDown() override {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
    std::fclose(screen_);
  }
  void Type(const std::string& text) {
    ASSERT_EQ(::write(fds_[1], text.data(), text.size()), (ssize_t)text.size());
  }
  void CloseInput() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  std::string Screen() {
    std::fflush(screen_);
    std::rewind(screen_);
    std::string text;
    for (int c; (c = std::fgetc(screen_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

  int fds_[2] = {-1, -1};
  std::FILE* screen_ = nullptr;
};

TEST_F(TerminalIoTest, LinesArriveWholeWhateverPiecesTheyComeIn) {
  player::TerminalIo io(fds_[0], screen_);
  EXPECT_FALSE(io.InputIsTerminal());
  EXPECT_EQ(io.PollLine(), std::nullopt);  // nothing typed: no wait, no line
  Type("y");
  EXPECT_EQ(io.PollLine(), std::nullopt);
  Type("es\r\nno\nmay");
  EXPECT_EQ(io.PollLine(), "yes");
  EXPECT_EQ(io.PollLine(), "no");
  EXPECT_EQ(io.PollLine(), std::nullopt);
  EXPECT_FALSE(io.AtEnd());
  CloseInput();
  EXPECT_EQ(io.PollLine(), "may");  // the last line needs no line break
  EXPECT_EQ(io.PollLine(), std::nullopt);
  EXPECT_TRUE(io.AtEnd());
}

TEST_F(TerminalIoTest, OffATerminalEachChangeOfARedrawnLineIsALineOfItsOwn) {
  player::TerminalIo io(fds_[0], screen_);
  io.Redraw("[--] 0%");
  io.Redraw("[--] 0%");
  io.Redraw("[#-] 50%");
  io.Write("Done?\n");
  io.Redraw("[#-] 50%");  // a new redraw after other output draws again
  EXPECT_EQ(Screen(), "[--] 0%\n[#-] 50%\nDone?\n[#-] 50%\n");
}

// On a terminal the bar is always the last line: output written while it is shown goes above it
// whole, a question takes its place, and once it ends nothing of it remains.
TEST_F(TerminalIoTest, OnATerminalTheRedrawnLineStaysOnALineOfItsOwn) {
  player::testing::PtyScreen screen;
  ASSERT_NE(screen.Out(), nullptr);
  player::TerminalIo io(fds_[0], screen.Out(), screen.Out());
  ASSERT_TRUE(io.OutputIsTerminal());
  io.Redraw("[#---] 25%");
  io.Log(engine::LogType::Log, "Fetched code.bundle", "");
  io.Redraw("[##--] 50%");
  io.Log(engine::LogType::Error, "Slow mirror", "at Fetch");
  io.Write("Locale en\n");
  EXPECT_EQ(screen.Lines(), (std::vector<std::string>{"Fetched code.bundle", "[Error] Slow mirror",
                                                      "at Fetch", "Locale en", "[##--] 50%"}));
  io.Write("Again? [y/n] ");
  EXPECT_EQ(screen.Lines().back(), "Again? [y/n] ");
  io.Write("\n");
  io.Redraw("[####] 100%");
  io.EndRedraw();
  io.Write("Done\n");
  EXPECT_EQ(screen.Lines(), (std::vector<std::string>{"Fetched code.bundle", "[Error] Slow mirror",
                                                      "at Fetch", "Locale en", "Again? [y/n] ", "Done", ""}));
}

}  // namespace

#pragma once
// The player's side of the terminal: whether a person can answer, lines of input read without
// ever stopping the frame loop, and the screen output of the panels and of the engine console.
// Output may come from any thread (console messages); input is read on the main thread only.
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Console.h"

namespace player {

class TerminalIo {
 public:
  // Reads from fd, writes to out and prints console messages on err; the descriptors are only
  // looked at, never closed.
  TerminalIo(int inputFd, std::FILE* out, std::FILE* err = stderr);

  // Whether a person is at the input (a terminal) and whether the output is a screen that can be
  // redrawn in place.
  bool InputIsTerminal() const { return inputIsTerminal_; }
  bool OutputIsTerminal() const { return outputIsTerminal_; }

  // One complete line of input without its line break, when one has arrived; never waits. After
  // the end of the input it gives nothing, and AtEnd() is true.
  std::optional<std::string> PollLine();
  bool AtEnd() const { return atEnd_; }

  // Writes text as it stands and flushes. On a terminal a line being redrawn stays the last line:
  // it is wiped, the text written, and drawn again below when the text ends its line; text that
  // leaves its line open (a question) takes the redrawn line's place instead.
  void Write(const std::string& text);
  // Draws a line that the next call redraws: in place on a terminal, as a line of its own
  // (only when it changed) elsewhere.
  void Redraw(const std::string& line);
  // Ends the line being redrawn, if any; on a terminal it is wiped, as what it showed is over.
  void EndRedraw();

  // A console message on standard error, as the console itself would print it. When it shares
  // the screen with a line being redrawn, that line is wiped first and drawn again below the
  // message, so the two never run into each other.
  void Log(engine::LogType type, std::string_view message, std::string_view stackTrace);
  // Sends the engine console's messages here instead of the console's own printing.
  void TakeOverConsole();

 private:
  void EndRedrawLocked();

  std::mutex mutex_;
  int inputFd_;
  std::FILE* out_;
  std::FILE* err_;
  bool inputIsTerminal_;
  bool outputIsTerminal_;
  bool errorsShareScreen_;
  bool atEnd_ = false;
  std::string pending_;
  std::string lastRedraw_;
  bool redrawing_ = false;
};

}  // namespace player

/*
 * Shares one terminal between typed answers, written text, a line redrawn in place and console
 * messages. Output calls take the mutex and keep two pieces of state in step: whether a redrawn
 * line is currently up, and its text, so that it can be wiped and put back around other output.
 * Input is buffered separately and without the lock, which is why it belongs to a single thread.
 */
#include "tools/player/TerminalIo.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace player {

// Members are initialized in their declaration order, so outputIsTerminal_ must stay declared
// before errorsShareScreen_, which reads it.
TerminalIo::TerminalIo(int inputFd, std::FILE* out, std::FILE* err)
    : inputFd_(inputFd),
      out_(out),
      err_(err),
      inputIsTerminal_(::isatty(inputFd) == 1),
      outputIsTerminal_(::isatty(::fileno(out)) == 1),
      errorsShareScreen_(outputIsTerminal_ && ::isatty(::fileno(err)) == 1) {}

std::optional<std::string> TerminalIo::PollLine() {
  while (!atEnd_) {
    // Buffered lines go out before more is read: if "y\nn\n" arrives at once, this call returns
    // "y" and the next one "n".
    if (auto newline = pending_.find('\n'); newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    pollfd ready{inputFd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 0);
    if (polled < 0 && errno == EINTR) continue;
    // Zero means nothing has arrived yet. A hang-up also makes poll return a positive count, and
    // the read below then reports the end of the input.
    if (polled <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t got = ::read(inputFd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      // A last line without its line break still counts.
      atEnd_ = true;
      if (!pending_.empty()) return std::exchange(pending_, {});
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}

void TerminalIo::Write(const std::string& text) {
  std::lock_guard lock(mutex_);
  // Worked out before EndRedrawLocked, which resets redrawing_.
  const bool keepBar = redrawing_ && outputIsTerminal_ && !text.empty() && text.back() == '\n';
  EndRedrawLocked();
  std::fputs(text.c_str(), out_);
  if (keepBar) {
    std::fputs(lastRedraw_.c_str(), out_);
    redrawing_ = true;
  } else {
    lastRedraw_.clear();
  }
  std::fflush(out_);
}

void TerminalIo::Redraw(const std::string& line) {
  std::lock_guard lock(mutex_);
  // The text alone is not enough: a line that was wiped has to be drawn again even if it is
  // unchanged.
  if (redrawing_ && line == lastRedraw_) return;
  if (outputIsTerminal_) {
    // Back to the start of the line, the new text, then clear what the old one left.
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    redrawing_ = true;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
    redrawing_ = true;
  }
  lastRedraw_ = line;
  std::fflush(out_);
}

void TerminalIo::EndRedraw() {
  std::lock_guard lock(mutex_);
  EndRedrawLocked();
  lastRedraw_.clear();
}

// The caller must hold mutex_. It is not recursive, so Write uses this instead of EndRedraw.
void TerminalIo::EndRedrawLocked() {
  if (!redrawing_) return;
  // Back to the start of the line and clear it; the cursor stays there for what follows. Off a
  // terminal each drawing already ended its line. The last drawing is kept for Write.
  if (outputIsTerminal_) std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  redrawing_ = false;
}

void TerminalIo::Log(engine::LogType type, std::string_view message, std::string_view stackTrace) {
  std::lock_guard lock(mutex_);
  const bool wipe = redrawing_ && errorsShareScreen_;
  if (wipe) {
    std::fputs("\r\x1b[K", out_);
    // The two streams buffer separately; without this flush the wipe could reach the screen after
    // the message.
    std::fflush(out_);
  }
  if (type == engine::LogType::Log) {
    // A string_view need not end in a null character, so the length is passed along.
    std::fprintf(err_, "%.*s\n", static_cast<int>(message.size()), message.data());
  } else {
    std::fprintf(err_, "[%s] %.*s\n", engine::LogTypeName(type), static_cast<int>(message.size()),
                 message.data());
  }
  if (!stackTrace.empty())
    std::fprintf(err_, "%.*s\n", static_cast<int>(stackTrace.size()), stackTrace.data());
  std::fflush(err_);
  if (wipe) {
    std::fputs(lastRedraw_.c_str(), out_);
    std::fflush(out_);
  }
}

void TerminalIo::TakeOverConsole() {
  // With echo left on, each message would be printed by the console as well as by the listener.
  // The listener keeps this pointer, so the object must outlive the messages sent to it.
  engine::Console::SetEcho(false);
  engine::Console::AddListener([this](const std::string& message, const std::string& stackTrace,
                                      engine::LogType type) { Log(type, message, stackTrace); });
}

}  // namespace player

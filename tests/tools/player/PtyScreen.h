#pragma once
// A pseudo-terminal standing in for the player's screen, and what a person would see on it: the
// bytes written are played on a grid that knows the line breaks, carriage returns and the
// clear-to-end-of-line code the player uses.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace player::testing {

class PtyScreen {
 public:
  PtyScreen() {
    int terminal = -1;
    if (::openpty(&master_, &terminal, nullptr, nullptr, nullptr) != 0) return;
    out_ = ::fdopen(terminal, "w");
  }
  ~PtyScreen() {
    if (out_ != nullptr) std::fclose(out_);
    if (master_ >= 0) ::close(master_);
  }
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // The terminal end, to be written to.
  std::FILE* Out() const { return out_; }

  // The visible lines, after everything written so far; the line the cursor is on ends the list
  // even when it is empty.
  std::vector<std::string> Lines() {
    // A marker sent after the output tells when all of it has come through.
    std::fputc('\x01', out_);
    std::fflush(out_);
    for (bool marked = false; !marked;) {
      pollfd ready{master_, POLLIN, 0};
      // A failsafe only: the marker is normally there at once.
      if (::poll(&ready, 1, 10000) <= 0) {
        ADD_FAILURE() << "the screen's output did not come through";
        break;
      }
      char buffer[512];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) marked = Play(buffer[i]) || marked;
    }
    return lines_;
  }

 private:
  // Plays one byte; true for the marker.
  bool Play(char c) {
    if (c == '\x01') return true;
    if (!escape_.empty() || c == '\x1b') {
      escape_ += c;
      if (escape_ == "\x1b[K") lines_[row_].resize(std::min(lines_[row_].size(), col_));
      if (escape_.size() >= 3) escape_.clear();
      return false;
    }
    if (c == '\r') {
      col_ = 0;
    } else if (c == '\n') {
      if (++row_ == lines_.size()) lines_.emplace_back();
    } else {
      std::string& line = lines_[row_];
      if (line.size() <= col_) line.resize(col_ + 1, ' ');
      line[col_++] = c;
    }
    return false;
  }

  int master_ = -1;
  std::FILE* out_ = nullptr;
  std::vector<std::string> lines_{1};
  std::size_t row_ = 0;
  std::size_t col_ = 0;
  std::string escape_;
};

}  // namespace player::testing

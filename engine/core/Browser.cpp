/*
 * Checks an address, records it, then starts the opener as a child process and leaves a detached
 * thread to collect its exit. The program name and the record sit in one mutex-guarded state,
 * which Reset puts back to the default program and an empty list.
 */
#include "engine/core/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/core/ProcessState.h"

extern char** environ;

namespace engine {

namespace {

constexpr const char* kDefaultProgram = "xdg-open";

struct State {
  std::mutex mutex;
  std::string program = kDefaultProgram;
  std::vector<std::string> opened;
};

State& S() {
  static State state;
  return state;
}

// prefix has to be lower case, as only text is folded.
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string Refusal(const std::string& url) {
  bool web = StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
  std::size_t host = url.find("//");
  if (!web || host == std::string::npos || host + 2 >= url.size())
    return "Browser: only http and https addresses are opened";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
  // characters.
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return "Browser: the address holds a control character";
  return {};
}

void Reset() {
  std::lock_guard lock(S().mutex);
  S().program = kDefaultProgram;
  S().opened.clear();
}

const ProcessState::Holder holder{"engine::Browser", ProcessState::Stage::Core, &Reset};

}  // namespace

Outcome<void> Browser::OpenUrl(const std::string& url) {
  if (std::string refusal = Refusal(url); !refusal.empty()) return Outcome<void>::Fail(refusal);
  std::string program;
  {
    std::lock_guard lock(S().mutex);
    // Recorded before the start, so an address stays listed even when the opener cannot be
    // started.
    S().opened.push_back(url);
    program = S().program;
  }
  if (program.empty()) return Outcome<void>::Ok();
  // argv takes pointers to writable characters, and url is const.
  std::string address = url;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so errno is not consulted.
  int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0)
    return Outcome<void>::Fail("Browser: cannot start " + program + ": " + std::strerror(error));
  // The opener hands the address on and ends; its exit is collected aside, so no zombie stays.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait; only then is it repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Outcome<void>::Ok();
}

void Browser::SetProgram(std::string program) {
  std::lock_guard lock(S().mutex);
  S().program = std::move(program);
}

std::string Browser::Program() {
  std::lock_guard lock(S().mutex);
  return S().program;
}

std::vector<std::string> Browser::Opened() {
  std::lock_guard lock(S().mutex);
  return S().opened;
}

}  // namespace engine

#pragma once
// Opening a web address in the system browser. On this desktop platform the opener program
// (default "xdg-open", looked up on PATH) is started with the address as its one argument, without
// a shell; the call does not wait for it. Only http:// and https:// addresses (the scheme in any
// case) are opened; anything else, and any address holding a control character, is refused.
// Every address handed to the opener is recorded, so tests can see the calls.
// Main thread.
#include <string>
#include <vector>

#include "engine/core/Outcome.h"

namespace engine {

class Browser {
 public:
  // Starts the opener with the address. Fails, naming why, for a refused address or when the
  // opener cannot be started.
  static Outcome<void> OpenUrl(const std::string& url);

  // The opener program: a name looked up on PATH or a path. Empty: nothing is started, the
  // address is only recorded.
  static void SetProgram(std::string program);
  static std::string Program();

  // The addresses handed to the opener since the start (or the last reset), in order.
  static std::vector<std::string> Opened();
};

}  // namespace engine

#pragma once
// The fixture of the bridge's tests: a clean engine and none of the bridge's process-wide state of
// an earlier test (receivers, class set-up, debug flag, cached settings), and a console capture.
// The bridge's static classes, the receivers and both services facades' set-ups join
// engine::ProcessState, which EngineTest resets before and after every test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Log/Format.h"
#include "engine/core/Console.h"
#include "engine/core/TestSupport.h"
#include "sdkbridge/AdManagerSettings.h"
#include "sdkbridge/FennickMobile.h"
#include "sdkbridge/FennickMobileManger.h"
#include "sdkbridge/FennickMobileServices.h"
#include "sdkbridge/FennickMobileServicesManger.h"

namespace bridgetest {

// The plain lines that the capture holds, which it then forgets.
inline std::vector<std::string> TakePlainLines(engine::testing::ConsoleCapture& console) {
  std::vector<std::string> lines;
  for (const auto& line : console.Lines())
    if (line.type == engine::LogType::Log) lines.push_back(line.message);
  console.Clear();
  return lines;
}

// Debug logging on or off as an Android build's withLogDebug would leave it (the editor's
// withLogDebug does nothing).
struct DebugSwitch : FennickMobileBase {
  static void Set(bool on) { isDebug = on; }
};

class BridgeTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Console::SetEcho(false);
  }
  void TearDown() override {
    engine::Console::SetEcho(true);
    EngineTest::TearDown();
  }

  // The plain lines that reached the console since the last call.
  std::vector<std::string> TakeLines() { return TakePlainLines(console_); }
  std::size_t Count(engine::LogType type) const { return console_.Count(type); }

  engine::testing::ConsoleCapture console_;
};

// Records every call of an event as its arguments joined by "|".
using Calls = std::vector<std::string>;

template <class... Args>
std::string Joined(const Args&... args) {
  using Wrenfel::ToText;
  std::string out;
  bool first = true;
  ((out += (first ? "" : "|") + ToText(args), first = false), ...);
  return out;
}

template <class Receiver, class... Args>
int Record(Receiver& receiver, Wrenfel::Event<Args...> Receiver::*event, Calls& calls) {
  return (receiver.*event) += [&calls](Args... args) { calls.push_back(Joined(args...)); };
}

}  // namespace bridgetest

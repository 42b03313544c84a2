#pragma once
// The fixture of the Android bridge's tests: the test process's JVM with the SDK stand-ins, set
// afresh for each test, a clean engine (the bridge's static state included), the settings asset
// written as the test wants it, and the plain console lines.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Console.h"
#include "sdkbridge/FennickMobile.h"
#include "sdkbridge/FennickMobileServicesManger.h"
#include "tests/engine/java/StandInSupport.h"
#include "tests/sdkbridge/BridgeTestSupport.h"

namespace bridgetest {

// How the stand-ins record the current activity among a call's arguments.
inline const char* const kActivity = "<org.wrenfel.engine.PlayerActivity>";

class AndroidBridgeTest : public engine::java::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    engine::Console::SetEcho(false);
  }
  void TearDown() override {
    engine::Console::SetEcho(true);
    StandInTest::TearDown();
  }

  // The settings asset "AdManagerSettings" with these members.
  void WriteSettings(const nlohmann::json& members) {
    std::ofstream(ResourcesFolder() / "AdManagerSettings.json") << members.dump();
  }

  // Runs the bridge's set-up, then forgets what the stand-ins recorded and what was logged.
  void SetUpBridge() {
    [[maybe_unused]] FennickMobile bridge;
    ClearRecords();
  }
  void ClearRecords() {
    standIn.CallStatic("clearRecords");
    console_.Clear();
  }

  // The plain lines that reached the console since the last call.
  std::vector<std::string> TakeLines() { return TakePlainLines(console_); }

  // One recorded call, as the stand-ins write it.
  static nlohmann::json Call(const std::string& cls, const std::string& method, nlohmann::json args) {
    return {{"class", cls}, {"method", method}, {"args", std::move(args)}};
  }

  engine::testing::ConsoleCapture console_;
};

}  // namespace bridgetest

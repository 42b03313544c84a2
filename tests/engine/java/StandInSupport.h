#pragma once
// For tests of the SDK stand-ins: settings written to a file and loaded, a receiver object that
// records every engine message it gets, and the stand-ins' records read as JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/java/JavaError.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Player.h"
#include "tests/engine/java/JvmTestSupport.h"

namespace engine::java::testing {

// Takes every message, whatever its method name.
struct RecordingReceiver : engine::Component {
  std::vector<std::pair<std::string, std::string>> got;
  std::vector<std::uint64_t> frames;
  void Listen(const std::vector<std::string>& methods) {
    for (const auto& m : methods)
      ExposeMethod(m, [this, m](const std::string& text) { got.emplace_back(m, text); });
  }
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    for (const auto& [m, t] : got) out.push_back(m);
    return out;
  }
};

class StandInTest : public JavaTest {
 protected:
  void SetUp() override {
    JavaTest::SetUp();
    standIn = JavaClass::Find("org.wrenfel.standin.StandIn");
    Configure({});
  }
  void TearDown() override {
    standIn.CallStatic("configure", std::nullopt);
    JavaTest::TearDown();
  }

  // Writes the settings (plus the app's data folder) and starts the stand-ins afresh with them.
  void Configure(std::map<std::string, std::string> settings) {
    settings.emplace("app.dataFolder", DataFolder().string());
    settings.emplace("delay.ms", "1");
    std::string path = (DataFolder() / "standin.properties").string();
    std::ofstream out(path, std::ios::trunc);
    for (const auto& [k, v] : settings) out << k << "=" << v << "\n";
    out.close();
    standIn.CallStatic("configure", path);
  }

  // Waits (for the event, not for a time) until the stand-ins have sent count messages in all.
  void AwaitSent(int count) {
    ASSERT_TRUE(standIn.CallStatic<bool>("awaitSent", count, std::int64_t{60000}))
        << "the stand-ins sent only " << Sent().size() << " of " << count << " messages";
  }
  nlohmann::json Calls() { return nlohmann::json::parse(standIn.CallStatic<std::string>("calls")); }
  nlohmann::json Sent() { return nlohmann::json::parse(standIn.CallStatic<std::string>("sent")); }
  // The recorded calls of one method.
  std::vector<nlohmann::json> CallsOf(const std::string& method) {
    std::vector<nlohmann::json> out;
    for (const auto& c : Calls())
      if (c["method"] == method) out.push_back(c["args"]);
    return out;
  }

  JavaClass standIn;
};

}  // namespace engine::java::testing

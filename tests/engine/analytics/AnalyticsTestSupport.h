#pragma once
// A clean engine and analytics client per test, and a loopback ingestion server that answers
// with a status the test chooses and keeps the events of the batches it accepted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/analytics/AnalyticsClient.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"
#include "engine/http/HttpClient.h"
#include "tools/server/LoopbackServer.h"

namespace analyticstest {

inline engine::analytics::AnalyticsToken Token(std::string serverUrl, std::string appId = {},
                                               std::string timeZone = "UTC") {
  engine::analytics::AnalyticsToken token;
  token.appId = std::move(appId);
  token.serverUrl = std::move(serverUrl);
  token.timeZone = std::move(timeZone);
  return token;
}

class Ingestion {
 public:
  explicit Ingestion(testserver::ServerOptions options = {}) : server_(std::move(options)) {
    server_.AddHandler(engine::analytics::kIngestionPath, [this](const testserver::RecordedRequest& r) {
      int status = answer_.load();
      if (status == 200) {
        std::lock_guard lock(mutex_);
        batches_.push_back(nlohmann::json::parse(r.body));
      }
      return testserver::Reply{status, status == 200 ? "ok" : "no"};
    });
    server_.Start();
  }

  testserver::LoopbackServer& Server() { return server_; }
  std::string Address() const { return server_.BaseUrl(); }
  void Answer(int status) { answer_ = status; }
  std::vector<nlohmann::json> Batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  // The accepted events, in the order the server took them.
  std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> all;
    for (const auto& batch : Batches())
      for (const auto& e : batch["events"]) all.push_back(e);
    return all;
  }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& e : Events()) names.push_back(e["event"].get<std::string>());
    return names;
  }
  std::size_t Attempts() const { return server_.RequestCount(engine::analytics::kIngestionPath); }

 private:
  testserver::LoopbackServer server_;
  std::atomic<int> answer_{200};
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> batches_;
};

class AnalyticsTest : public engine::testing::EngineTest {
 protected:
  // A client on an object of its own with one token per address ("" app identifier first).
  engine::analytics::AnalyticsClient* MakeClient(
      const std::vector<engine::analytics::AnalyticsToken>& tokens) {
    auto* client = engine::Object::Create("Analytics")->AddComponent<engine::analytics::AnalyticsClient>();
    client->Tokens = tokens;
    return client;
  }

  // Steps frames for a while of real time, for checks that something does not happen.
  static void StepFor(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      engine::Engine::Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

}  // namespace analyticstest

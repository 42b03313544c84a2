#pragma once
// A clean engine and analytics client per test, and two ingestion servers that keep the events of
// the batches they accepted: a loopback server that answers with a status the test chooses, and
// an in-process stand-in whose batches wait for the test's answer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/analytics/AnalyticsClient.h"
#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpStandIn.h"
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

// An ingestion server in the process (engine::HttpStandIn as the HTTP client's backend): each
// batch waits until the test answers it, so a test can tell exactly what was sent and when, and
// that nothing was.
class StandInIngestion {
 public:
  static constexpr const char* kAddress = "http://ingest.test";

  StandInIngestion() { engine::HttpClient::UseBackend(server_); }

  engine::HttpStandIn& Server() { return *server_; }
  // Batches sent, answered or not.
  std::size_t Attempts() const { return server_->History().size(); }
  std::size_t Waiting() const { return server_->WaitingCount(engine::analytics::kIngestionPath); }
  // Answers the oldest waiting batch (taken by the next frame); with 200 its events count as
  // accepted. False when none waits.
  bool Answer(long status) {
    const auto waiting = server_->Waiting();
    if (waiting.empty() ||
        !server_->Answer(engine::analytics::kIngestionPath, status, status == 200 ? "ok" : "no"))
      return false;
    if (status == 200) {
      const auto batch = nlohmann::json::parse(waiting.front().body);
      for (const auto& e : batch["events"]) accepted_.push_back(e);
    }
    return true;
  }
  // The events of the batches answered with 200, in the order sent.
  const std::vector<nlohmann::json>& Events() const { return accepted_; }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& e : accepted_) names.push_back(e["event"].get<std::string>());
    return names;
  }

 private:
  std::shared_ptr<engine::HttpStandIn> server_ = std::make_shared<engine::HttpStandIn>();
  std::vector<nlohmann::json> accepted_;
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

  // Steps frames, answering every batch that reaches the stand-in with 200, until no event of
  // the default instance waits.
  bool UploadAll(StandInIngestion& ingestion) {
    return StepUntil(
        [&] {
          while (ingestion.Answer(200)) {
          }
          return engine::analytics::AnalyticsClient::Default()->PendingEvents() == 0;
        },
        "the upload of every event", {1000, {}});
  }
};

}  // namespace analyticstest

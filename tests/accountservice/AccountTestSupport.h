#pragma once
// Shared by the account service tests: the reference service running in the test's process with
// one configured game, what it received, and a frame loop that runs until a callback came.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/TestSupport.h"
#include "engine/http/HttpClient.h"
#include "tools/accountserver/AccountServer.h"

namespace accounttest {

inline constexpr const char* kGameId = "1001";
inline constexpr const char* kGameKey = "0123456789abcdef0123456789abcdef";

// The configuration of the test game: content for every query.
inline const char* kConfig = R"({
  "timeWindowSeconds": 300,
  "games": [ {
    "gameid": "1001", "key": "0123456789abcdef0123456789abcdef", "name": "Wrenfel Test",
    "config": { "maxLevel": 40, "motd": "你好" },
    "appVersions": { "3": { "version": "1.2.3", "force": false } },
    "activities": { "GooglePlay": [ { "id": 1, "language": "en" }, { "id": 2, "language": "zh" }, { "id": 3 } ] },
    "announcements": { "GooglePlay": [ { "id": 7, "language": "en", "version": "1.0" },
                                       { "id": 8, "language": "en", "version": "2.0" } ] }
  } ] })";

struct Received {
  std::string path;
  nlohmann::ordered_json body;
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : body.items()) names.push_back(name);
    return names;
  }
};

// The service on an ephemeral port, with its data and certificate in a folder of its own.
class ReferenceService {
 public:
  explicit ReferenceService(const std::filesystem::path& folder, std::string config = kConfig)
      : folder_(folder) {
    accountserver::ServerOptions options;
    options.config = accountserver::ServiceConfig::Parse(config);
    options.dataFolder = folder / "data";
    options.certificateFile = folder / "service.pem";
    options.log = nullptr;
    options.threads = 80;
    options.observer = [this](const std::string& path, const std::string& body) {
      std::lock_guard lock(mutex_);
      received_.push_back({path, nlohmann::ordered_json::parse(body, nullptr, false)});
    };
    server_ = std::make_unique<accountserver::AccountServer>(std::move(options));
    server_->Start();
  }
  std::string BaseUrl() const { return server_->BaseUrl(); }
  std::filesystem::path Certificate() const { return folder_ / "service.pem"; }
  accountserver::AccountServer& Server() { return *server_; }
  std::vector<Received> Received_() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  Received Last() const {
    std::lock_guard lock(mutex_);
    return received_.empty() ? Received{} : received_.back();
  }

 private:
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  std::unique_ptr<accountserver::AccountServer> server_;
};

// A two-value answer, filled by a callback.
struct Answer {
  int calls = 0;
  int code = 0;
  std::string text;
  std::function<void(int, const std::string&)> Callback() {
    return [this](int c, const std::string& t) {
      ++calls;
      code = c;
      text = t;
    };
  }
};

}  // namespace accounttest

#pragma once
// The reference account service's configuration file (JSON):
//
//   { "timeWindowSeconds": 300,            how far a request's timestamp may be from the clock
//     "desIv": "1234567890ABCDEF",         the initialisation vector of the reply data (16 hex)
//     "games": [ { "gameid": "1001", "key": "<the game key>", "name": "Demo",
//                  "config": { ... },                      the configuration sync's data
//                  "appVersions": { "<channel>": { ... } }, the app version by channel number
//                  "activities": { "<channel>": [ { "language": "en", ... } ] },
//                  "announcements": { "<channel>": [ { "language": "en", "version": "1.0", ... } ] } } ] }
//
// An activity or announcement without "language" (or "version") is shown for every one.
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace accountserver {

struct GameConfig {
  std::string gameid;
  std::string key;  // secret: never logged
  std::string name;
  nlohmann::json config = nlohmann::json::object();
  nlohmann::json appVersions = nlohmann::json::object();
  nlohmann::json activities = nlohmann::json::object();
  nlohmann::json announcements = nlohmann::json::object();
};

struct ServiceConfig {
  std::chrono::seconds timeWindow{300};
  std::string desIv;  // 8 bytes
  std::map<std::string, GameConfig> games;

  // Throws std::runtime_error naming what is wrong (never a key's value).
  static ServiceConfig Parse(const std::string& text);
  static ServiceConfig Load(const std::filesystem::path& file);
};

}  // namespace accountserver

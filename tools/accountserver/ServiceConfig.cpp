/*
 * Turns the JSON configuration text into a checked ServiceConfig, with the games keyed by their
 * id. Loading reads the file and passes its text to the parser, which fetches fields through small
 * typed helpers. Any problem ends in one throwing function, so a caller gets a complete
 * configuration or an exception, not a partly filled one.
 */
#include "tools/accountserver/ServiceConfig.h"

#include <stdexcept>

#include "engine/core/BoundedJson.h"
#include "engine/core/Files.h"
#include "engine/crypto/Hex.h"

namespace accountserver {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("config: " + what); }

// required asks only for presence: an empty string passes, which is why Parse tests gameid for
// emptiness itself. A field of another type fails even when it is optional.
std::string Text(const nlohmann::json& object, const char* name, bool required) {
  auto found = object.find(name);
  if (found == object.end()) {
    if (required) Fail(std::string("a game has no \"") + name + "\"");
    return {};
  }
  if (!found->is_string()) Fail(std::string("\"") + name + "\" must be a text");
  return found->get<std::string>();
}

// A missing field gives an empty object, but an explicit null fails. The entries inside the object
// are not checked here.
nlohmann::json ObjectOf(const nlohmann::json& game, const char* name) {
  auto found = game.find(name);
  if (found == game.end()) return nlohmann::json::object();
  if (!found->is_object()) Fail(std::string("\"") + name + "\" must be an object");
  return *found;
}

}  // namespace

ServiceConfig ServiceConfig::Parse(const std::string& text) {
  auto json = engine::ReadBoundedJson<nlohmann::json>(text).value;
  if (json.is_discarded() || !json.is_object()) Fail("the file is not a JSON object");
  ServiceConfig config;
  if (auto window = json.find("timeWindowSeconds"); window != json.end()) {
    // A value such as 300.0 is a floating-point number in JSON and is refused, as are 0 and
    // negative numbers.
    if (!window->is_number_integer() || window->get<long long>() <= 0)
      Fail("\"timeWindowSeconds\" must be above 0");
    config.timeWindow = std::chrono::seconds(window->get<long long>());
  }
  std::string iv = json.contains("desIv") ? Text(json, "desIv", true) : "1234567890ABCDEF";
  auto bytes = engine::crypto::FromHex(iv);
  // Two digits make one byte, so 16 digits give the 8 bytes desIv must hold.
  if (!bytes || bytes->size() != 8) Fail("\"desIv\" must be 16 hexadecimal digits");
  config.desIv.assign(bytes->begin(), bytes->end());
  auto games = json.find("games");
  if (games == json.end() || !games->is_array() || games->empty()) Fail("\"games\" must be a list of games");
  for (const auto& entry : *games) {
    if (!entry.is_object()) Fail("every game must be an object");
    GameConfig game;
    game.gameid = Text(entry, "gameid", true);
    game.key = Text(entry, "key", true);
    game.name = Text(entry, "name", false);
    if (game.gameid.empty()) Fail("a game has an empty \"gameid\"");
    if (game.key.size() < 8) Fail("the key of game " + game.gameid + " has fewer than 8 characters");
    game.config = ObjectOf(entry, "config");
    game.appVersions = ObjectOf(entry, "appVersions");
    game.activities = ObjectOf(entry, "activities");
    game.announcements = ObjectOf(entry, "announcements");
    // A copy, because game is moved into the map while the error message still needs the id.
    std::string id = game.gameid;
    // emplace leaves an existing entry alone and reports false, so a repeated gameid stops the
    // load instead of silently replacing the first game.
    if (!config.games.emplace(id, std::move(game)).second) Fail("game " + id + " is listed twice");
  }
  return config;
}

ServiceConfig ServiceConfig::Load(const std::filesystem::path& file) {
  std::string text;
  // Only the read is inside the try, so errors from Parse keep their own message.
  try {
    text = engine::ReadFileText(file);
  } catch (const std::filesystem::filesystem_error&) {
    Fail("cannot read " + file.string());
  }
  return Parse(text);
}

}  // namespace accountserver

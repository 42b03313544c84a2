/*
 * Reads one token from JSON and checks its texts. FromJson pulls each member through TextMember,
 * checks the mode and lets ZoneOffsetMinutes judge the zone, throwing at the first member that is
 * wrong. The token keeps the zone as text, so the offset is worked out again whenever it is asked
 * for. The server address is not judged while reading; IsServerAddress is a separate test.
 */
#include "engine/analytics/AnalyticsToken.h"

#include <cctype>
#include <ctime>
#include <stdexcept>

namespace engine::analytics {

namespace {

// The fallback stands in for a missing member alone: a member that is present but null is not a
// string and throws.
std::string TextMember(const nlohmann::json& json, const char* name, std::string fallback) {
  auto it = json.find(name);
  if (it == json.end()) return fallback;
  if (!it->is_string()) throw std::invalid_argument(std::string("token \"") + name + "\" must be a string");
  return it->get<std::string>();
}

// Writes value on success and leaves it untouched otherwise. The length test comes first so that
// neither index can run past the text.
bool TwoDigits(std::string_view text, size_t at, int& value) {
  if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
      !std::isdigit(static_cast<unsigned char>(text[at + 1])))
    return false;
  value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

// The prefix must be given in lower case, since just the text is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

AnalyticsToken AnalyticsToken::FromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("a token must be an object");
  AnalyticsToken token;
  token.appId = TextMember(json, "appId", "");
  token.serverUrl = TextMember(json, "serverUrl", "");
  std::string mode = TextMember(json, "mode", "normal");
  if (mode == "normal")
    token.mode = ReportMode::Normal;
  else if (mode == "debug")
    token.mode = ReportMode::Debug;
  else
    throw std::invalid_argument("token \"mode\" must be \"normal\" or \"debug\", not \"" + mode + "\"");
  token.timeZone = TextMember(json, "timeZone", "");
  // Tests for the absence of a value, so an offset of 0, as for "UTC", passes.
  if (!ZoneOffsetMinutes(token.timeZone))
    throw std::invalid_argument("token \"timeZone\" is not a zone: \"" + token.timeZone + "\"");
  return token;
}

std::optional<int> ZoneOffsetMinutes(std::string_view zone) {
  if (zone.empty()) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
  }
  if (zone == "UTC" || zone == "Z") return 0;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  int hours = 0, minutes = 0;
  if (!TwoDigits(zone, 1, hours)) return std::nullopt;
  if (zone.size() == 6) {
    if (zone[3] != ':' || !TwoDigits(zone, 4, minutes)) return std::nullopt;
  } else if (zone.size() != 3) {
    return std::nullopt;
  }
  // Real zones run from -12:00 to +14:00.
  if (hours > 14 || minutes > 59 || (hours == 14 && minutes > 0)) return std::nullopt;
  // The sign is applied to the sum so that the minutes share it: "-05:30" gives 5 * 60 + 30 = 330,
  // then -330.
  int offset = hours * 60 + minutes;
  return zone[0] == '-' ? -offset : offset;
}

bool IsServerAddress(std::string_view url) {
  if (StartsWithNoCase(url, "https://")) return url.size() > 8;
  if (StartsWithNoCase(url, "http://")) return url.size() > 7;
  return false;
}

}  // namespace engine::analytics

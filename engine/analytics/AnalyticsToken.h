#pragma once
// One token of the analytics client: where the events of one app identifier go and how they are
// stamped. Tokens are editor data (the "tokens" field of the client on the analytics template):
//
//   { "appId": "", "serverUrl": "https://collect.example", "mode": "normal", "timeZone": "+08:00" }
//
// appId      the app identifier the server files the events under; the first token's instance is
//            the client's default instance, reached with an empty app identifier
// serverUrl  http:// or https:// base address; events are posted to it + kIngestionPath
// mode       "normal": events are sent; "debug": they are also written to the engine console
// timeZone   the zone event times are written in: "UTC", "Z", "+HH:MM", "-HH:MM", "+HH", or empty
//            for the device's own zone
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine::analytics {

enum class ReportMode { Normal, Debug };

// The path below a token's server address that receives event batches.
inline constexpr const char* kIngestionPath = "/events";

struct AnalyticsToken {
  std::string appId;
  std::string serverUrl;
  ReportMode mode = ReportMode::Normal;
  std::string timeZone;

  // Reads the shape above; missing members keep their defaults. Throws std::invalid_argument
  // naming the member that is wrong.
  static AnalyticsToken FromJson(const nlohmann::json& json);
};

// The offset from UTC, in minutes, that a time-zone text stands for; nullopt when it is not one
// of the forms above. The empty text gives the device's offset at this moment.
std::optional<int> ZoneOffsetMinutes(std::string_view timeZone);

// True for an http:// or https:// address with something after the scheme.
bool IsServerAddress(std::string_view url);

}  // namespace engine::analytics

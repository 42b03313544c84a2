/*
 * Turns tracked calls into event records for one app identifier and queues them in the uploader.
 * Automatic install, start, end and crash events pass through Track like the caller's own. Bind
 * sets the destination and restores the events kept on disk; AppQuitting ends the session, flushes
 * the queue and saves to the same file.
 */
#include "engine/analytics/AnalyticsInstance.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Preferences.h"
#include "engine/core/Time.h"

namespace engine::analytics {

namespace {

std::int64_t NowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The key holds the app identifier, so each app on the device tracks its own install once.
std::string InstallPreferenceKey(const std::string& appId) { return "analytics.installed." + appId; }

}  // namespace

std::string FormatEventTime(std::int64_t unixMilliseconds, int offsetMinutes) {
  // The offset is added first and the result formatted as UTC, so the device's own time zone plays
  // no part. An offset of 330 adds 19,800,000 ms.
  std::int64_t shifted = unixMilliseconds + std::int64_t{offsetMinutes} * 60000;
  // Division truncates towards zero, so negative times are rounded down by hand: -1 gives second
  // -1 and 999 ms, which is 23:59:59.999 on the last day of 1969.
  std::int64_t seconds = shifted >= 0 ? shifted / 1000 : (shifted - 999) / 1000;
  int millis = static_cast<int>(shifted - seconds * 1000);
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return text;
}

AnalyticsInstance::AnalyticsInstance(std::string appId) : appId_(std::move(appId)) {}

void AnalyticsInstance::Bind(const AnalyticsToken& token) {
  // This is a copy: later changes to the client's token take effect only with another Bind.
  token_ = token;
  appId_ = token.appId;
  if (!IsServerAddress(token.serverUrl)) {
    Console::Error("Analytics: the server address \"" + token.serverUrl + "\" of app \"" + appId_ +
                   "\" is not an http(s) address; its events wait unsent");
    bound_ = false;
    // The empty address replaces the one an earlier Bind may have set.
    uploader_.SetDestination({}, appId_);
    return;
  }
  // Trailing slashes are dropped, so a base written with or without them gives the same
  // destination.
  std::string base = token.serverUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  uploader_.SetDestination(base + kIngestionPath, appId_);
  bound_ = true;
  // What the last run could not send goes first.
  uploader_.Restore(KeptEventsFile());
}

std::filesystem::path AnalyticsInstance::KeptEventsFile() const {
  // The app identifier is editor data: hex digits keep it from choosing the path.
  static const char* kHex = "0123456789abcdef";
  // Each byte becomes two digits, so "a/" gives "unsent-612f.json" and different identifiers never
  // share a file.
  std::string name = "unsent-";
  for (unsigned char c : appId_) {
    name += kHex[c >> 4];
    name += kHex[c & 15];
  }
  return std::filesystem::path(Application::DataFolder()) / "analytics" / (name + ".json");
}

void AnalyticsInstance::SetCommonProperties(const nlohmann::json& properties) {
  if (!properties.is_object()) {
    Console::Error("Analytics: common properties must be a JSON object");
    return;
  }
  // Keys are merged one by one: a repeated key takes the new value and the others stay.
  for (const auto& [key, value] : properties.items()) common_[key] = value;
}

void AnalyticsInstance::Track(std::string_view eventName, const nlohmann::json& properties) {
  if (eventName.empty()) {
    Console::Error("Analytics: an event needs a name; nothing was tracked");
    return;
  }
  if (!properties.is_null() && !properties.is_object()) {
    Console::Error("Analytics: the properties of \"" + std::string(eventName) +
                   "\" must be a JSON object; nothing was tracked");
    return;
  }
  // The event's own properties are laid over a copy of the common ones, so on the same key the
  // event wins and common_ is unchanged.
  nlohmann::json merged = common_;
  if (properties.is_object())
    for (const auto& [key, value] : properties.items()) merged[key] = value;

  // An unknown zone counts as UTC. An offset of 330 is sent as 5.5 hours; dividing by 60.0 keeps
  // the half hour.
  int offset = ZoneOffsetMinutes(token_.timeZone).value_or(0);
  // The sequence number is taken after the checks above, so a rejected event leaves no gap.
  nlohmann::json event{{"event", std::string(eventName)},
                       {"time", FormatEventTime(NowMilliseconds(), offset)},
                       {"zone_offset", offset / 60.0},
                       {"device_id", distinctId_},
                       {"seq", nextSeq_++},
                       {"properties", std::move(merged)}};
  // Logged before the event is moved into the queue, which leaves it without its content.
  if (token_.mode == ReportMode::Debug) Console::Log("Analytics [" + appId_ + "]: " + event.dump());
  uploader_.Enqueue(std::move(event));
}

void AnalyticsInstance::EnableAutoEvents(AutoEvents events) {
  // Flags add up over calls; none is ever switched off here.
  auto_ = auto_ | events;
  if (Has(events, AutoEvents::Install)) {
    std::string key = InstallPreferenceKey(appId_);
    if (!Preferences::HasKey(key)) {
      Track(kAppInstallEvent);
      Preferences::SetInt(key, 1);
      // Saved at once, so the next run finds the mark even if this one ends abruptly.
      Preferences::Save();
    }
  }
  // Enabling happens while the app runs in front: that is a start.
  if (Has(events, AutoEvents::AppStart | AutoEvents::AppEnd) && !sessionOpen_) StartSession();
}

void AnalyticsInstance::StartSession() {
  // The session opens even when only AppEnd is enabled, because its duration needs a start time.
  sessionOpen_ = true;
  sessionStart_ = Time::RealTime();
  if (Has(auto_, AutoEvents::AppStart)) Track(kAppStartEvent);
}

void AnalyticsInstance::EndSession() {
  // A pause followed by a quit gives one end event, not two.
  if (!sessionOpen_) return;
  sessionOpen_ = false;
  if (Has(auto_, AutoEvents::AppEnd)) Track(kAppEndEvent, {{"duration", Time::RealTime() - sessionStart_}});
}

void AnalyticsInstance::AppPaused(bool paused) {
  if (paused)
    EndSession();
  else if (!sessionOpen_ && Has(auto_, AutoEvents::AppStart | AutoEvents::AppEnd))
    StartSession();
}

void AnalyticsInstance::AppQuitting() {
  // Ending the session first puts its end event in the queue, so the flush or the save below still
  // takes it.
  EndSession();
  // No frame follows the quit notification: what waits goes now, within a short wait, and what
  // could not go is kept for the next start.
  uploader_.Flush(kQuitFlushSeconds);
  uploader_.Save(KeptEventsFile());
}

void AnalyticsInstance::Crashed(const std::string& reason) {
  // The session stays open, so its end event still comes with the next pause or quit.
  if (Has(auto_, AutoEvents::Crash)) Track(kAppCrashEvent, {{"reason", reason}});
}

}  // namespace engine::analytics

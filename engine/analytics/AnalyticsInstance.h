#pragma once
// One reporting instance of the analytics client: the events of one app identifier.
//
// An instance exists before it knows its server: events tracked early wait in its queue and go
// out once the client's Initialize has bound it to its token. Every event carries
//
//   { "event": "<name>", "time": "yyyy-MM-dd HH:mm:ss.fff", "zone_offset": <hours>,
//     "device_id": "<identified id>", "seq": <1, 2, ... per instance>,
//     "properties": { <common properties>, then <the event's own> } }
//
// with the time in the token's zone (the device's zone before binding). "seq" lets the server
// drop a batch it receives twice (its answer was lost and the batch was sent again).
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/analytics/AnalyticsToken.h"
#include "engine/analytics/AutoEvents.h"
#include "engine/analytics/EventUploader.h"

namespace engine::analytics {

class AnalyticsInstance {
 public:
  explicit AnalyticsInstance(std::string appId = {});

  // --- Set-up ----------------------------------------------------------------------------------
  // Takes the token's app identifier, server, mode and zone. A server that is not an http(s)
  // address is an error on the console, and the events keep waiting.
  void Bind(const AnalyticsToken& token);
  bool IsBound() const { return bound_; }
  const std::string& AppId() const { return appId_; }
  const std::string& ServerUrl() const { return token_.serverUrl; }
  ReportMode Mode() const { return token_.mode; }

  // The id every later event carries as "device_id".
  void Identify(std::string distinctId) { distinctId_ = std::move(distinctId); }
  const std::string& DistinctId() const { return distinctId_; }

  // Properties attached to every later event; an event's own properties of the same name win.
  // Not an object: an error on the console, nothing changes.
  void SetCommonProperties(const nlohmann::json& properties);
  void ClearCommonProperties() { common_ = nlohmann::json::object(); }
  const nlohmann::json& CommonProperties() const { return common_; }

  // Switches the automatic events (AutoEvents.h) on; they add to those already on.
  void EnableAutoEvents(AutoEvents events);
  AutoEvents EnabledAutoEvents() const { return auto_; }

  // --- Events ----------------------------------------------------------------------------------
  // Queues the event. An empty name, or properties that are neither null nor an object, are an
  // error on the console and nothing is queued. Returns at once; the upload runs between frames.
  void Track(std::string_view eventName, const nlohmann::json& properties = nlohmann::json::object());

  // Events not yet taken by the server.
  std::size_t PendingEvents() const { return uploader_.Pending(); }

  // --- Called by the client -------------------------------------------------------------------
  void AppPaused(bool paused);
  // Ends the session ("app_end"), sends what waits for at most kQuitFlushSeconds and keeps what
  // is left in a file below the data folder, which the next Bind of this app identifier sends
  // first.
  void AppQuitting();
  static constexpr double kQuitFlushSeconds = 2.0;
  void Crashed(const std::string& reason);
  void Pump() { uploader_.Pump(); }

 private:
  std::filesystem::path KeptEventsFile() const;
  void StartSession();
  void EndSession();

  std::string appId_;
  AnalyticsToken token_;
  bool bound_ = false;
  std::string distinctId_;
  nlohmann::json common_ = nlohmann::json::object();
  AutoEvents auto_ = AutoEvents::None;
  bool sessionOpen_ = false;
  double sessionStart_ = 0;
  std::int64_t nextSeq_ = 1;
  EventUploader uploader_;
};

// "yyyy-MM-dd HH:mm:ss.fff" of a time in milliseconds since 1970 UTC, shifted by the offset.
std::string FormatEventTime(std::int64_t unixMilliseconds, int offsetMinutes);

}  // namespace engine::analytics

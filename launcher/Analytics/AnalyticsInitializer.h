#pragma once
// The analytics start: picks the analytics server that answers its health check fastest and sets
// the analytics client on the same object up against it.
//
// A one-per-type persistent component (SingletonBehaviour): the boot chain makes it from the
// analytics template and waits for Initialize before it sends its first event, so every launcher
// event goes to the chosen server. Attaching it by the editor's rules attaches the analytics client
// first when the object has none.
//
// Initialize, once per process (a later call ends at once, in its first step):
//   1. probe every host of ServerList at the same time: GET "https://" + host + "/health-check",
//      5 seconds at most; healthy when it succeeds with the body "ok" exactly. The probes run on
//      the shared task host, so they outlive this component;
//   2. the host whose healthy answer came in the shortest real time wins; on equal times the one
//      that reported first stays; when none is healthy, the first host of the list;
//   3. the client's first token gets "https://" + that host as its server address; the client is
//      initialised, the default instance identified by the device id, its common properties
//      cleared and every automatic event enabled (flags 51).
// Nothing is reported to the caller; the boot chain goes on once Initialize has ended.
// Main thread only.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "Utility/SingletonBehaviour.h"
#include "engine/analytics/AnalyticsClient.h"
#include "engine/core/Entity.h"
#include "engine/core/Resources.h"
#include "engine/core/Task.h"

class AnalyticsInitializer : public Wrenfel::SingletonBehaviour<AnalyticsInitializer>,
                             public engine::Configurable {
 public:
  using RequiredComponents = std::tuple<engine::analytics::AnalyticsClient>;

  static constexpr const char* kHealthCheckPath = "/health-check";
  static constexpr int kHealthCheckTimeoutSeconds = 5;
  // A healthy server answers "ok"; a longer body is no health answer.
  static constexpr std::uint64_t kHealthCheckMaxBytes = 64;

  // Analytics server host names, without scheme and path; the first is the fallback.
  std::vector<std::string> ServerList;

  bool IsInitialized() const { return isInitialized_; }
  engine::Task<> Initialize();

  // "ServerList": an array of host names. Throws std::invalid_argument on another shape.
  void Configure(const nlohmann::json& fields) override;

 private:
  engine::Task<> SelectPrefferedServer(std::function<void(const std::string&)> reportServer);
  // Calls callback once: the real seconds the healthy answer took, or -1.
  static engine::Task<> HealthCheckServer(std::string server, std::function<void(float)> callback);

  bool isInitialized_ = false;
  engine::Ref<engine::analytics::AnalyticsClient> analyticsClient_;
};

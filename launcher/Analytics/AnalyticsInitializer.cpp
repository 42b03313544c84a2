#include "launcher/Analytics/AnalyticsInitializer.h"

#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "Log/Log.h"
#include "Utility/CoroutineRunner.h"
#include "engine/analytics/AutoEvents.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/http/HttpAwait.h"
#include "engine/http/HttpRequest.h"

using engine::analytics::AnalyticsClient;

namespace {

// Calls a probe's callback exactly once: with the probe's result, or with -1 when the probe is
// stopped before it has one (its host's tasks were stopped), so the selection never waits for a
// report that cannot come.
class ProbeReport {
 public:
  explicit ProbeReport(std::function<void(float)> callback) : callback_(std::move(callback)) {}
  ~ProbeReport() { Send(-1); }
  ProbeReport(const ProbeReport&) = delete;
  ProbeReport& operator=(const ProbeReport&) = delete;

  void Send(float seconds) {
    if (auto callback = std::exchange(callback_, nullptr)) callback(seconds);
  }

 private:
  std::function<void(float)> callback_;
};

float RealTime() { return static_cast<float>(engine::Time::RealTime()); }

}  // namespace

void AnalyticsInitializer::Configure(const nlohmann::json& fields) {
  auto it = fields.find("ServerList");
  if (it == fields.end()) return;
  if (!it->is_array()) throw std::invalid_argument("\"ServerList\" must be an array of host names");
  std::vector<std::string> servers;
  for (const auto& host : *it) {
    if (!host.is_string()) throw std::invalid_argument("\"ServerList\" must be an array of host names");
    servers.push_back(host.get<std::string>());
  }
  ServerList = std::move(servers);
}

engine::Task<> AnalyticsInitializer::Initialize() {
  if (isInitialized_) co_return;

  // The editor attaches the client with this component; a template that left it out gets one here.
  AnalyticsClient* client = GetComponent<AnalyticsClient>();
  if (client == nullptr) client = GetObject().AddComponent<AnalyticsClient>();
  analyticsClient_ = client;
  std::string reportedHost;

  // The selection spans frames; the analytics object may be destroyed meanwhile.
  engine::Ref<AnalyticsInitializer> self(this);
  co_await SelectPrefferedServer([&reportedHost](const std::string& host) { reportedHost = host; });
  if (self.IsNull() || analyticsClient_.IsNull()) co_return;

  if (analyticsClient_->Tokens.empty()) {
    Wrenfel::Log::Error(
        "AnalyticsInitializer: the analytics client has no token to point at the chosen server");
  } else if (reportedHost.empty()) {
    Wrenfel::Log::Warn("AnalyticsInitializer: ServerList is empty; the analytics client keeps its server",
                       analyticsClient_->Tokens.front().serverUrl);
  } else {
    analyticsClient_->Tokens.front().serverUrl = "https://" + reportedHost;
  }

  analyticsClient_->Initialize();
  auto* analytics = AnalyticsClient::Default();
  analytics->Identify(engine::Application::DeviceId());
  analytics->ClearCommonProperties();
  analytics->EnableAutoEvents(engine::analytics::AutoEvents::All);
  isInitialized_ = true;
}

engine::Task<> AnalyticsInitializer::SelectPrefferedServer(
    std::function<void(const std::string&)> reportServer) {
  // Shared with the probes, which run on the task host and may report after this task is gone.
  struct Selection {
    float best = std::numeric_limits<float>::max();
    std::string preferred;
    int outstanding = 0;
  };
  auto selection = std::make_shared<Selection>();
  const std::vector<std::string> servers = ServerList;
  if (!servers.empty()) {
    selection->preferred = servers.front();
    selection->outstanding = static_cast<int>(servers.size());
  }

  Wrenfel::CoroutineRunner* runner = Wrenfel::CoroutineRunner::Instance();
  if (runner == nullptr) {
    // The shared task host is gone for good: nothing can be probed, the first host stands.
    selection->outstanding = 0;
  } else {
    for (const std::string& server : servers) {
      runner->StartTask(HealthCheckServer(server, [selection, server](float seconds) {
        if (seconds >= 0 && seconds < selection->best) {
          selection->preferred = server;
          selection->best = seconds;
        }
        --selection->outstanding;
      }));
    }
  }

  co_await engine::Until([&selection] { return selection->outstanding < 1; });
  if (reportServer) reportServer(selection->preferred);
}

engine::Task<> AnalyticsInitializer::HealthCheckServer(std::string server,
                                                       std::function<void(float)> callback) {
  ProbeReport report(std::move(callback));
  const float start = RealTime();
  auto request = engine::HttpRequest::Get("https://" + server + kHealthCheckPath);
  request->SetTimeout(kHealthCheckTimeoutSeconds);
  request->SetMaxBodyBytes(kHealthCheckMaxBytes);
  const engine::HttpResponse& response = co_await *request;
  if (response.succeeded && response.Text() == "ok")
    report.Send(RealTime() - start);
  else
    report.Send(-1);
}

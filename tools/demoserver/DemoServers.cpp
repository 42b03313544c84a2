/*
 * Runs the demo's four loopback servers and leaves files in the state folder that tell other
 * processes how to reach them. Start clears the last run's files, starts the servers, joins their
 * certificates and writes the addresses; Stop ends the servers but keeps the objects, so their
 * requests can still be read. The analytics handlers share logMutex_, which guards both the log
 * and the events file. The address methods use the server objects and so need Start to have run.
 */
#include "tools/demoserver/DemoServers.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/core/Files.h"

namespace demoserver {

namespace {

constexpr const char* kHealthCheckPath = "/health-check";
constexpr const char* kEventsPath = "/events";

// A value for server.env, single-quoted for the shell; paths with a quote are refused rather
// than escaped, so the file never carries anything but the plain value.
std::string ShellValue(const std::string& value) {
  // Between single quotes a shell leaves spaces and "$" as they are; a single quote alone would
  // end the value. The exception passes through WriteState before it writes, so Start fails and no
  // server.env appears.
  if (value.find('\'') != std::string::npos) throw std::runtime_error("a quote in " + value);
  return "'" + value + "'";
}

// The event names of one posted batch, for the log line.
std::string EventNames(const std::string& body) {
  // Parsed without exceptions, since the body is whatever a client posted. Two events, the second
  // without a text name, give "2 event(s): start, ?".
  auto batch = nlohmann::json::parse(body, nullptr, false);
  if (batch.is_discarded() || !batch.contains("events") || !batch["events"].is_array()) return "not a batch";
  std::string names;
  for (const auto& event : batch["events"]) {
    if (!names.empty()) names += ", ";
    names += event.contains("event") && event["event"].is_string() ? event["event"].get<std::string>() : "?";
  }
  return std::to_string(batch["events"].size()) + " event(s): " + names;
}

}  // namespace

DemoServers::DemoServers(DemoOptions options) : options_(std::move(options)) {}

// Members are destroyed in reverse order, so logMutex_ would go before the servers whose handlers
// lock it. Stopping the servers here happens while all members are still alive.
DemoServers::~DemoServers() { Stop(); }

void DemoServers::Log(const std::string& line) {
  if (options_.log == nullptr) return;
  // Handlers of different servers may log at the same time; the lock keeps each line whole. The
  // flush makes it visible at once even when the log is a pipe or a file.
  std::lock_guard lock(logMutex_);
  std::fprintf(options_.log, "%s\n", line.c_str());
  std::fflush(options_.log);
}

// The handlers outlive this call, so they hold name by value. They also hold this, which must stay
// at the same address while the servers run.
std::unique_ptr<testserver::LoopbackServer> DemoServers::MakeAnalyticsHost(const std::string& name) {
  auto server = std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{
      .https = true, .certificateFile = options_.stateFolder / ("analytics-" + name + ".pem")});
  server->AddHandler(kHealthCheckPath, [this, name](const testserver::RecordedRequest&) {
    Log("analytics " + name + ": health check");
    return testserver::Reply{200, "ok"};
  });
  server->AddHandler(kEventsPath, [this, name](const testserver::RecordedRequest& request) {
    {
      // The inner block releases logMutex_ before Log takes it again; the mutex is not recursive,
      // so holding it across that call could deadlock. The temporary stream closes within the
      // block too, so the batch is handed to the file before the reply goes out.
      std::lock_guard lock(logMutex_);
      std::ofstream(EventsFile(), std::ios::app | std::ios::binary) << request.body << '\n';
    }
    Log("analytics " + name + ": took " + EventNames(request.body));
    return testserver::Reply{200, "ok"};
  });
  return server;
}

void DemoServers::Start() {
  namespace fs = std::filesystem;
  fs::create_directories(options_.stateFolder);
  // A script waiting for server.env must not pick up the addresses of an earlier run, so the old
  // file goes before any server starts. Removing a file that does not exist is no error.
  fs::remove(StateFile());
  fs::remove(EventsFile());

  content_ = std::make_unique<testserver::LoopbackServer>(
      testserver::ServerOptions{.root = options_.contentFolder,
                                .https = true,
                                .certificateFile = options_.stateFolder / "content.pem"});
  fast_ = MakeAnalyticsHost("fast");
  slow_ = MakeAnalyticsHost("slow");
  // Covers the health check as well as the events, so a client that compares the hosts by their
  // health checks sees this one as slower.
  slow_->SetFaultForAll({.delayMs = options_.slowMs});
  down_ = std::make_unique<testserver::LoopbackServer>();

  content_->Start();
  fast_->Start();
  slow_->Start();
  // Bound once so the port number is ours, then closed: connections to it are refused.
  down_->Start();
  down_->SetRefusing(true);

  std::string bundle;
  // down_ is left out: it refuses connections, so no client gets as far as checking a certificate.
  for (const auto* server : {content_.get(), fast_.get(), slow_.get()})
    bundle += engine::ReadFileText(server->CertificateFile());
  engine::WriteFileAtomic(CaBundle(), bundle);
  WriteState();
}

void DemoServers::WriteState() const {
  std::ostringstream env;
  env << "DEMO_CONTENT_URL=" << ShellValue(ContentUrl()) << "\n"
      << "DEMO_ANALYTICS_FAST=" << ShellValue(FastHost()) << "\n"
      << "DEMO_ANALYTICS_SLOW=" << ShellValue(SlowHost()) << "\n"
      << "DEMO_ANALYTICS_DOWN=" << ShellValue(DownHost()) << "\n"
      << "DEMO_CA_BUNDLE=" << ShellValue(CaBundle().string()) << "\n"
      << "DEMO_EVENTS=" << ShellValue(EventsFile().string()) << "\n";
  engine::WriteFileAtomic(StateFile(), env.str());
}

void DemoServers::Stop() {
  // Pointers are null when Start was not called or threw part way. After a normal run this is
  // called twice, by main and by the destructor, so LoopbackServer::Stop has to bear a second
  // call.
  for (auto* server : {content_.get(), fast_.get(), slow_.get(), down_.get()})
    if (server != nullptr) server->Stop();
}

std::string DemoServers::ContentUrl() const { return content_->BaseUrl(); }
std::string DemoServers::FastHost() const { return "127.0.0.1:" + std::to_string(fast_->Port()); }
std::string DemoServers::SlowHost() const { return "127.0.0.1:" + std::to_string(slow_->Port()); }
std::string DemoServers::DownHost() const { return "127.0.0.1:" + std::to_string(down_->Port()); }
std::filesystem::path DemoServers::CaBundle() const { return options_.stateFolder / "ca-bundle.pem"; }
std::filesystem::path DemoServers::EventsFile() const { return options_.stateFolder / "events.jsonl"; }
std::filesystem::path DemoServers::StateFile() const { return options_.stateFolder / "server.env"; }

// Gives an empty list before Start, and still works after Stop, which main uses for its summary.
std::vector<testserver::RecordedRequest> DemoServers::ContentRequests() const {
  return content_ ? content_->Requests() : std::vector<testserver::RecordedRequest>{};
}

}  // namespace demoserver

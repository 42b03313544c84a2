#pragma once
// The servers the demo game talks to, all on 127.0.0.1 over HTTPS, each with a certificate made
// at start-up:
//
//   content    the files below the content folder: the package server layout
//              "/static/Update/<channel>/<app version>/..." and the remote content catalog with
//              its bundles
//   fast       an analytics host that answers its health check at once and takes events
//   slow       the same, but every answer waits slowMs first
//   down       an analytics host whose port refuses connections
//
// The analytics hosts answer GET "/health-check" with "ok" and take event batches posted to
// "/events"; every batch is appended to events.jsonl in the state folder, one per line.
// Start writes the certificates and one CA bundle that trusts all of them into the state folder,
// and "server.env" (KEY='value' lines a shell can source) naming the addresses, last, through a
// new file renamed into place, so a reader that sees the file sees all of it.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/server/LoopbackServer.h"

namespace demoserver {

struct DemoOptions {
  std::filesystem::path contentFolder;
  std::filesystem::path stateFolder;
  int slowMs = 300;
  // Where a line per health check and event batch goes; nullptr for none.
  std::FILE* log = stdout;
};

class DemoServers {
 public:
  explicit DemoServers(DemoOptions options);
  ~DemoServers();
  DemoServers(const DemoServers&) = delete;
  DemoServers& operator=(const DemoServers&) = delete;

  // Throws std::runtime_error when a port cannot be bound or a file not written.
  void Start();
  void Stop();

  std::string ContentUrl() const;  // "https://127.0.0.1:<port>"
  // Host names as the analytics start takes them: "127.0.0.1:<port>".
  std::string FastHost() const;
  std::string SlowHost() const;
  std::string DownHost() const;
  std::filesystem::path CaBundle() const;
  std::filesystem::path EventsFile() const;
  std::filesystem::path StateFile() const;

  // Requests the content server answered, by path, for the summary at the end.
  std::vector<testserver::RecordedRequest> ContentRequests() const;

 private:
  std::unique_ptr<testserver::LoopbackServer> MakeAnalyticsHost(const std::string& name);
  void WriteState() const;
  void Log(const std::string& line);

  DemoOptions options_;
  std::unique_ptr<testserver::LoopbackServer> content_;
  std::unique_ptr<testserver::LoopbackServer> fast_;
  std::unique_ptr<testserver::LoopbackServer> slow_;
  std::unique_ptr<testserver::LoopbackServer> down_;
  std::mutex logMutex_;
};

}  // namespace demoserver

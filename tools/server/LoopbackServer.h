#pragma once
// A real HTTP(S) server on 127.0.0.1 for tests, benchmarks and the demo, with switches for the
// ways a network fails.
//
//   testserver::LoopbackServer server({.root = folder});
//   server.Start();                                  // binds an ephemeral port, serves on a thread
//   request = engine::HttpRequest::Get(server.Url("/Packages.manifest"));
//   server.SetFault("/Packages.manifest", {.status = 503});
//   server.Stop();                                   // also done by the destructor
//
// What it answers, for a request path:
//   1. a handler added for the path (any method);
//   2. a POST to the options' post path: its body is recorded (PostedBodies) and "ok" answered;
//   3. a GET of a file added in memory (AddFile), then of a file under the root folder; both with
//      a Content-Length;
//   4. otherwise 404.
// Paths that would leave the root folder ("..", back-slashes, links pointing outside) are 404.
// Every request is recorded, in arrival order, before any fault delays it.
//
// Faults, per path or for every path (a path's own fault wins over the global one):
//   delayMs      wait this long before answering (cut short by Stop)
//   status       answer with this status and a short text body instead of the content
//   truncate     announce the content's full Content-Length, send half of it, then close
//   trickleBytes with trickleIntervalMs: send the body in pieces of that size with that pause
// Connection refused is not per path (the refusal happens before a path is sent): SetRefusing(true)
// closes the port, SetRefusing(false) listens on the same port number again.
//
// With https, Start generates a key and a self-signed certificate for localhost and 127.0.0.1 and
// writes the certificate to CertificateFile(); a client that uses that file as its CA bundle trusts
// the server. Connections are not kept alive, so Stop never waits for an idle client.
// All member functions are thread-safe.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testserver {

struct Fault {
  int delayMs = 0;
  int status = 0;
  bool truncate = false;
  std::size_t trickleBytes = 0;
  int trickleIntervalMs = 0;

  bool Any() const { return delayMs > 0 || status != 0 || truncate || trickleBytes > 0; }
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of a header, by case-insensitive name; empty when absent.
  std::string Header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
};

struct ServerOptions {
  std::filesystem::path root{};  // folder served below "/"; empty: none
  bool https = false;
  std::filesystem::path certificateFile{};  // https: where the certificate goes; empty: a temp file
  std::string postPath{};                   // POSTs recorded here; empty: none
  int port = 0;                             // 0: an ephemeral port
  int threads = 32;                         // connections answered at the same time
};

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  explicit LoopbackServer(ServerOptions options = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Throws std::runtime_error when the port cannot be bound or the certificate not made.
  void Start();
  void Stop();
  bool IsRunning() const;

  int Port() const;
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string BaseUrl() const;
  // BaseUrl() followed by path ("/" added in between when path does not start with one).
  std::string Url(std::string_view path) const;
  std::filesystem::path CertificateFile() const;

  void AddFile(std::string path, std::string bytes, std::string contentType = "application/octet-stream");
  void AddHandler(std::string path, Handler handler);

  void SetFault(std::string path, Fault fault);
  void SetFaultForAll(Fault fault);
  void ClearFaults();
  void SetRefusing(bool refusing);

  std::vector<RecordedRequest> Requests() const;
  std::size_t RequestCount(std::string_view path) const;
  // Bodies of the POSTs to the post path, in arrival order.
  std::vector<std::string> PostedBodies() const;
  void ClearRecords();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace testserver

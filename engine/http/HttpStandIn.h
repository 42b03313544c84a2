#pragma once
// An in-process HTTP backend for tests that need exact timing: nothing goes over a socket, and
// every request waits until the test answers it.
//
//   auto standIn = std::make_shared<engine::HttpStandIn>();
//   engine::HttpClient::UseBackend(standIn);
//   ... the code under test sends a request ...
//   standIn->Answer("/ingest", 200, "ok");   // taken by the next pump, in the next frame
//
// Frame table (the client pumps as the first frame hook of each frame):
//   frame N     a request is sent; Waiting() lists it
//   (between)   the test calls Answer or Fail for it
//   frame N+k   the pump hands the body to the request's sinks and ends it; a task awaiting it
//               resumes in this frame's task phase
// Main thread only.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/http/HttpBackend.h"
#include "engine/http/HttpRequest.h"

namespace engine {

class HttpStandIn final : public HttpBackend {
 public:
  // A request as it reached the stand-in.
  struct Received {
    HttpRequest::Method method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int timeoutSeconds;
  };

  HttpStandIn();
  ~HttpStandIn() override;

  // Requests in flight that have no answer yet, oldest first.
  std::vector<Received> Waiting() const;
  // Waiting requests whose URL contains the fragment.
  std::size_t WaitingCount(std::string_view urlFragment = {}) const;
  // Every request that reached the stand-in, answered or not, in order.
  const std::vector<Received>& History() const { return history_; }

  // Answers the oldest waiting request whose URL contains the fragment with this status and
  // body, or fails it with a transport error; the next pump delivers it. False when no such
  // request waits.
  bool Answer(std::string_view urlFragment, long status, std::string body);
  bool Fail(std::string_view urlFragment, std::string error);

  void Start(HttpRequest& request) override;
  void Stop(HttpRequest& request) override;
  void Pump() override;
  std::size_t ActiveCount() const override;
  void AbortAll() override;

 private:
  struct Flight;
  Flight* FindWaiting(std::string_view urlFragment);

  std::deque<std::unique_ptr<Flight>> flights_;
  std::vector<Received> history_;
  bool delivering_ = false;
};

}  // namespace engine

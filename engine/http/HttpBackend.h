#pragma once
// Where the HTTP client's requests go. The real backend is libcurl's multi interface; a test that
// needs exact timing installs the in-process stand-in (engine/http/HttpStandIn.h) instead, with
// HttpClient::UseBackend. Main thread only, like the client.
#include <cstddef>

namespace engine {

class HttpRequest;

class HttpBackend {
 public:
  virtual ~HttpBackend() = default;
  // Takes a request that was just sent; it stays in flight until the backend ends it.
  virtual void Start(HttpRequest& request) = 0;
  // The request is destroyed or aborted: forget it without ending it.
  virtual void Stop(HttpRequest& request) = 0;
  // Moves the requests in flight forward and ends those that finished; never waits.
  virtual void Pump() = 0;
  // Requests in flight.
  virtual std::size_t ActiveCount() const = 0;
  // Ends every request in flight with the error "Request aborted".
  virtual void AbortAll() = 0;
};

}  // namespace engine

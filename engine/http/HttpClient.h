#pragma once
// The engine's HTTP client: every HttpRequest in flight runs on one of the client's two network
// threads, each with a libcurl multi handle of its own: they move the bytes, write bodies to their
// output files, hand them to body sinks and collect bodies held in memory, and never call the
// callers' code; a sent request goes to one at once. Pump() brings the main thread up to date: it
// calls the chunk handlers with what arrived, and finishes the requests that ended, so every
// callback and every completion happens in a pump, on the main thread. The first request installs
// Pump() as a frame hook (engine/core/FrameHooks.h), so the frame loop pumps once per frame and
// the main thread never blocks on the network; code without a frame loop (a plain test) calls
// Pump() in a loop of its own. The interface is for the main thread only.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace engine {

class HttpBackend;
class HttpRequest;

class HttpClient {
 public:
  // Hands each chunk handler the chunks that arrived since the last pump (sent requests are
  // already on a network thread, and connections are capped: docs/http-client.md),
  // and finishes the requests whose transfer ended, in the order they ended. It never waits for
  // the network. Chunk handlers get their chunks for about the pump budget; what is left waits
  // for the next pump, and a transfer whose handler falls behind by 1 MiB is held (its socket
  // waits) until the handler catches up.
  static void Pump();

  // The certificate authorities HTTPS trusts, as a PEM bundle file. Empty (the default): the
  // system's store. A bundle set here replaces the system's store for requests sent afterwards.
  static void SetCaBundle(std::string path);
  static const std::string& CaBundle();

  // The time one Pump() may spend handing chunks to chunk handlers (default 4 ms); their own work
  // counts against it. At least one chunk goes over in every pump.
  static void SetPumpBudget(std::chrono::microseconds budget);

  // Requests in flight.
  static std::size_t ActiveCount();

  // Tests only: sends every request from now on to this backend (engine/http/HttpBackend.h), or
  // to libcurl again with nullptr; the requests in flight on the backend before end as aborted.
  // ResetForTests goes back to libcurl.
  static void UseBackend(std::shared_ptr<HttpBackend> backend);

  // Tests only: aborts every request in flight, stops the network threads (the next request starts
  // them again) and restores the default settings.
  static void ResetForTests();

 private:
  friend class HttpRequest;
  static void Start(HttpRequest& request);
  static void Stop(HttpRequest& request);
};

}  // namespace engine

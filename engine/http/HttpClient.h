#pragma once
// The engine's HTTP client: every HttpRequest in flight shares one libcurl multi handle, which
// Pump() advances without ever waiting on a socket. The first request installs Pump() as a frame
// hook (engine/core/FrameHooks.h), so the frame loop pumps once per frame and the main thread
// never blocks on the network; code without a frame loop (a plain test) calls Pump() in a loop of
// its own. All of it is for the main thread only.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace engine {

class HttpBackend;
class HttpRequest;

class HttpClient {
 public:
  // Moves every transfer in flight forward with what the sockets hold right now and finishes the
  // ones that ended; it never sleeps. While data keeps arriving it goes on, for about the pump
  // budget: then transfers that still have bytes to hand over are held back (their sockets wait)
  // until the next pump, so a burst of downloads cannot stretch one frame. Sent requests wait in a
  // queue until a pump starts them, at most 16 a pump, and connections are capped
  // (docs/http-client.md), so a flood of requests cannot stretch a frame either.
  static void Pump();

  // The certificate authorities HTTPS trusts, as a PEM bundle file. Empty (the default): the
  // system's store. A bundle set here replaces the system's store for requests sent afterwards.
  static void SetCaBundle(std::string path);
  static const std::string& CaBundle();

  // The time one Pump() may spend handing over bodies (default 4 ms). A chunk handler's own work
  // counts against it.
  static void SetPumpBudget(std::chrono::microseconds budget);

  // Requests in flight.
  static std::size_t ActiveCount();

  // Tests only: sends every request from now on to this backend (engine/http/HttpBackend.h), or
  // to libcurl again with nullptr; the requests in flight on the backend before end as aborted.
  // ResetForTests goes back to libcurl.
  static void UseBackend(std::shared_ptr<HttpBackend> backend);

  // Tests only: aborts every request in flight and restores the default settings.
  static void ResetForTests();

 private:
  friend class HttpRequest;
  static void Start(HttpRequest& request);
  static void Stop(HttpRequest& request);
};

}  // namespace engine

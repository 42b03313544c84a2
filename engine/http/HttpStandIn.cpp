/*
 * Keeps each request handed to it in a flight until a test supplies the outcome, then plays that
 * outcome back in Pump. Answer and Fail only store it; Pump runs the body through TakeBody,
 * EndOutput and Complete, so chunk handlers fire inside the pump. A flight whose transfer has no
 * owner counts as gone and is skipped by the queries. delivering_ delays its removal while Pump
 * still holds pointers to flights.
 */
#include "engine/http/HttpStandIn.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "engine/http/HttpTransfer.h"

namespace engine {

struct HttpStandIn::Flight {
  HttpRequest::Transfer transfer;  // owner is null once the request went away
  Received received;
  struct Answer {
    long status = 0;
    std::string body;
    std::string error;
  };
  std::optional<Answer> answer;
  bool delivered = false;  // the answer's body was taken (the request may wait for its body sink)
};

HttpStandIn::HttpStandIn() = default;

HttpStandIn::~HttpStandIn() { AbortAll(); }

void HttpStandIn::Start(HttpRequest& request) {
  auto flight = std::make_unique<Flight>();
  request.Attach(flight->transfer);
  flight->received = {request.method_, request.url_, request.headers_, request.requestBody_,
                      request.timeoutSeconds_};
  history_.push_back(flight->received);
  // The flight lives on the heap, so this pointer stays valid while flights_ gains and loses other
  // entries.
  request.transfer_ = &flight->transfer;
  flights_.push_back(std::move(flight));
}

void HttpStandIn::Stop(HttpRequest& request) {
  HttpRequest::Transfer* t = request.transfer_;
  if (t == nullptr) return;
  request.transfer_ = nullptr;
  t->owner = nullptr;
  // During a pump the flight must outlive this call, because Pump may be inside its TakeBody. The
  // cleared owner makes Pump skip it, and the pump's last step erases it.
  if (!delivering_) std::erase_if(flights_, [t](const auto& f) { return &f->transfer == t; });
}

void HttpStandIn::Pump() {
  delivering_ = true;
  // Answers given while delivering (from a chunk handler) wait for the next pump.
  std::vector<Flight*> answered;
  // Collected first because a chunk handler may send a new request, which grows flights_.
  for (auto& f : flights_)
    if (f->answer && f->transfer.owner != nullptr) answered.push_back(f.get());
  for (Flight* f : answered) {
    HttpRequest::Transfer& t = f->transfer;
    if (t.owner == nullptr) continue;  // went away during this pump
    const Flight::Answer& a = *f->answer;
    if (!f->delivered) {
      // Set once, so a flight held back by its sink does not get its body twice.
      f->delivered = true;
      if (a.error.empty() && !a.body.empty()) t.owner->TakeBody(t, a.body.data(), a.body.size(), a.status);
      // TakeBody can run a chunk handler that destroys the request.
      if (t.owner == nullptr) continue;
      std::lock_guard guard(t.lock);
      if (a.error.empty()) t.EndOutput(a.status, true);
    }
    // A body sink that is still finishing its work holds the request until a later pump.
    if (t.sinkEnding && !t.bodySink->Ended()) continue;
    HttpRequest* request = t.owner;
    t.owner = nullptr;
    // An answer of 200 with "ok" ends with status 200 and length 2, a failure with 0 and -1.
    request->Complete(t, a.error.empty() ? a.status : 0,
                      a.error.empty() ? static_cast<std::int64_t>(a.body.size()) : -1, a.error);
  }
  delivering_ = false;
  std::erase_if(flights_, [](const auto& f) { return f->transfer.owner == nullptr; });
}

std::size_t HttpStandIn::ActiveCount() const {
  return static_cast<std::size_t>(
      std::ranges::count_if(flights_, [](const auto& f) { return f->transfer.owner != nullptr; }));
}

void HttpStandIn::AbortAll() {
  for (auto& f : flights_) {
    if (HttpRequest* request = f->transfer.owner) {
      f->transfer.owner = nullptr;
      request->EndWithError("Request aborted");
    }
  }
  flights_.clear();
}

std::vector<HttpStandIn::Received> HttpStandIn::Waiting() const {
  std::vector<Received> waiting;
  for (const auto& f : flights_)
    if (f->transfer.owner != nullptr && !f->answer) waiting.push_back(f->received);
  return waiting;
}

std::size_t HttpStandIn::WaitingCount(std::string_view urlFragment) const {
  return static_cast<std::size_t>(std::ranges::count_if(flights_, [&](const auto& f) {
    return f->transfer.owner != nullptr && !f->answer &&
           f->received.url.find(urlFragment) != std::string::npos;
  }));
}

HttpStandIn::Flight* HttpStandIn::FindWaiting(std::string_view urlFragment) {
  for (auto& f : flights_)
    if (f->transfer.owner != nullptr && !f->answer && f->received.url.find(urlFragment) != std::string::npos)
      return f.get();
  return nullptr;
}

bool HttpStandIn::Answer(std::string_view urlFragment, long status, std::string body) {
  Flight* f = FindWaiting(urlFragment);
  if (f == nullptr) return false;
  // From here the flight no longer waits, so a second call with the same fragment reaches the next
  // request.
  f->answer = Flight::Answer{status, std::move(body), {}};
  return true;
}

bool HttpStandIn::Fail(std::string_view urlFragment, std::string error) {
  Flight* f = FindWaiting(urlFragment);
  if (f == nullptr) return false;
  // Pump takes an empty error for an answer that arrived, so a failure needs some text.
  if (error.empty()) error = "Failure";
  f->answer = Flight::Answer{0, {}, std::move(error)};
  return true;
}

}  // namespace engine

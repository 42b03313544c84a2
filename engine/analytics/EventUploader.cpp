#include "engine/analytics/EventUploader.h"

#include <algorithm>

#include "engine/core/Console.h"
#include "engine/core/Time.h"
#include "engine/http/HttpRequest.h"

namespace engine::analytics {

namespace {

bool WorthRetrying(const HttpResponse& response) {
  long s = response.status;
  return s == 0 || s == 408 || s == 429 || s >= 500;
}

}  // namespace

EventUploader::EventUploader() = default;
EventUploader::~EventUploader() = default;

void EventUploader::SetDestination(std::string url, std::string appId) {
  url_ = std::move(url);
  appId_ = std::move(appId);
  // A new destination deserves a prompt first try.
  retryAt_ = 0;
  retryPause_ = 0;
}

void EventUploader::Enqueue(nlohmann::json event) {
  queue_.push_back(std::move(event));
  if (queue_.size() <= kMaxQueued) {
    warnedOverflow_ = false;
    return;
  }
  if (!warnedOverflow_) {
    Console::Warning("Analytics: more than " + std::to_string(kMaxQueued) +
                     " events wait to be sent; the oldest are dropped");
    warnedOverflow_ = true;
  }
  // The batch in flight stays: its answer is still to come.
  queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(inFlight_));
}

void EventUploader::Pump() {
  if (request_) {
    if (!request_->IsDone()) return;
    FinishRequest();
  }
  if (queue_.empty() || url_.empty() || Time::RealTime() < retryAt_) return;
  SendNextBatch();
}

void EventUploader::SendNextBatch() {
  inFlight_ = std::min(queue_.size(), kBatchSize);
  nlohmann::json body{{"app_id", appId_}, {"events", nlohmann::json::array()}};
  for (std::size_t i = 0; i < inFlight_; ++i) body["events"].push_back(queue_[i]);
  request_ = HttpRequest::Post(url_, body.dump());
  request_->SetHeader("Content-Type", "application/json");
  request_->SetTimeout(kRequestTimeoutSeconds);
  request_->SetMaxBodyBytes(kMaxReplyBytes);
  request_->Send();
}

void EventUploader::FinishRequest() {
  std::unique_ptr<HttpRequest> request = std::move(request_);
  const HttpResponse& response = request->Response();
  std::size_t sent = std::exchange(inFlight_, 0);
  if (response.succeeded) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent));
    retryPause_ = 0;
    retryAt_ = 0;
    if (warnedFailing_) Console::Log("Analytics: sending to " + request->Url() + " works again");
    warnedFailing_ = false;
    return;
  }
  if (WorthRetrying(response)) {
    ScheduleRetry("sending " + std::to_string(sent) + " events to " + request->Url() +
                  " failed: " + response.error);
    return;
  }
  Console::Error("Analytics: " + request->Url() + " refused " + std::to_string(sent) + " events (" +
                 response.error + "); they are dropped");
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void EventUploader::ScheduleRetry(const std::string& why) {
  retryPause_ = retryPause_ <= 0 ? kFirstRetrySeconds : std::min(retryPause_ * 2, kMaxRetrySeconds);
  retryAt_ = Time::RealTime() + retryPause_;
  // One warning per failing streak: a server that is down for an hour is not worth a line a minute.
  if (!warnedFailing_) Console::Warning("Analytics: " + why + "; the events are kept and sent again");
  warnedFailing_ = true;
}

}  // namespace engine::analytics

/*
 * Keeps events in a queue whose first inFlight_ entries are the ones the current request carries.
 * Pump settles a finished request and starts the next; Flush does the same in a blocking loop.
 * Events stay queued while they travel and are erased once the answer is known, so a failed or
 * aborted batch needs no putting back. Save and Restore carry the queue from one run to the next
 * through a file.
 */
#include "engine/analytics/EventUploader.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/core/Console.h"
#include "engine/core/Files.h"
#include "engine/core/Time.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"

namespace engine::analytics {

namespace {

bool WorthRetrying(const HttpResponse& response) {
  long s = response.status;
  return s == 0 || s == 408 || s == 429 || s >= 500;
}

}  // namespace

// Defined here, where HttpRequest is a complete type: the header just declares it, and unique_ptr
// needs the full type to delete it.
EventUploader::EventUploader() = default;
EventUploader::~EventUploader() = default;

void EventUploader::SetDestination(std::string url, std::string appId) {
  url_ = std::move(url);
  appId_ = std::move(appId);
  // A new destination deserves a prompt first try.
  retryAt_ = 0;
  retryPause_ = 0;
}

// Appends first and trims after. With 10000 events waiting and 50 in flight, one more makes 10001,
// and the event at index 50 is erased, the oldest that no request carries.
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

// Settling and sending happen in one call, so after a success the next batch leaves at once. After
// a failure FinishRequest has moved retryAt_ ahead, and the time test holds the queue back.
void EventUploader::Pump() {
  if (request_) {
    if (!request_->IsDone()) return;
    FinishRequest();
  }
  if (queue_.empty() || url_.empty() || Time::RealTime() < retryAt_) return;
  SendNextBatch();
}

// Expects no request under way and a queue that is not empty. 120 waiting events go out as 50, 50
// and 20.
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
  // Moved to a local first: request_ is then null, which marks the uploader as idle, while the
  // response referred to below stays alive until the method returns.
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
  // No pause is scheduled here, as the fault lies with this batch and the next one may be
  // accepted.
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent));
}

// Retry pauses are ignored here, since there may be no later chance to send. The deadline is
// tested after a batch is started, so with no time left a batch can be started and then aborted.
void EventUploader::Flush(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!url_.empty() && (request_ || !queue_.empty())) {
    if (!request_) {
      SendNextBatch();
    } else if (request_->IsDone()) {
      const std::size_t before = queue_.size();
      // Accepted and refused batches both shrink the queue; an unchanged size therefore means a
      // failure worth retrying, and trying again now would use up the quit time.
      FinishRequest();
      // A batch the server did not take: the rest waits for the next start.
      if (queue_.size() == before) break;
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    HttpClient::Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (request_) {
    request_.reset();  // aborts it; its events stay at the head of the queue
    inFlight_ = 0;
  }
}

void EventUploader::Save(const std::filesystem::path& file) const {
  std::error_code error;
  // An empty queue removes the file, so that events from an earlier save are not restored again.
  if (queue_.empty()) {
    std::filesystem::remove(file, error);
    return;
  }
  try {
    std::filesystem::create_directories(file.parent_path());
    // The whole queue is written, including a batch still in flight. The try block also covers
    // dump, which throws on text that is not valid UTF-8.
    nlohmann::json events = nlohmann::json::array();
    for (const nlohmann::json& event : queue_) events.push_back(event);
    WriteFileAtomic(file, events.dump());
  } catch (const std::exception& e) {
    Console::Error("Analytics: cannot keep " + std::to_string(queue_.size()) + " unsent events: " + e.what());
  }
}

void EventUploader::Restore(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return;
  try {
    const nlohmann::json events = nlohmann::json::parse(ReadFileText(file));
    if (!events.is_array()) throw std::runtime_error("not a list of events");
    // Before the batch in flight would break its order; a restore comes before any send.
    queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(inFlight_), events.begin(), events.end());
  } catch (const std::exception& e) {
    Console::Error("Analytics: the events kept in " + file.string() + " are unreadable (" + e.what() +
                   "); they are dropped");
  }
  // Removed in both cases: restored events would otherwise be loaded a second time, and an
  // unreadable file would be reported at the next start too.
  std::filesystem::remove(file, error);
}

void EventUploader::ScheduleRetry(const std::string& why) {
  // A pause of 0 means no failing streak. Repeated failures wait 1, 2, 4, 8, 16, 32 and then 60
  // seconds, because 64 is capped.
  retryPause_ = retryPause_ <= 0 ? kFirstRetrySeconds : std::min(retryPause_ * 2, kMaxRetrySeconds);
  retryAt_ = Time::RealTime() + retryPause_;
  // One warning per failing streak: a server that is down for an hour is not worth a line a minute.
  if (!warnedFailing_) Console::Warning("Analytics: " + why + "; the events are kept and sent again");
  warnedFailing_ = true;
}

}  // namespace engine::analytics

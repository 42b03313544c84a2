#pragma once
// Internal to the analytics client: the queue of one instance's events and their upload.
//
// Events wait in memory, in the order tracked, until a destination is set. Then they go out in
// batches, one POST at a time, so the server receives them in order:
//
//   POST <server><kIngestionPath>   Content-Type: application/json
//   { "app_id": "<app identifier>", "events": [ <event>, <event>, ... ] }
//
// A batch leaves the queue when the server answers 2xx. A transport error, a time-out, 408, 429
// or a 5xx keeps it at the head of the queue and retries it after a pause that doubles from
// kFirstRetrySeconds up to kMaxRetrySeconds. Any other answer means the server will never take
// that batch: it is dropped, with an error on the console, and the queue goes on. When more than
// kMaxQueued events wait, the oldest ones not in flight are dropped (one warning per streak).
// Nothing here waits: Pump() looks at the request and returns; the HTTP client moves it.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {
class HttpRequest;
}

namespace engine::analytics {

class EventUploader {
 public:
  static constexpr std::size_t kBatchSize = 50;
  static constexpr std::size_t kMaxQueued = 10000;
  static constexpr int kRequestTimeoutSeconds = 15;
  // The ingest answers with a status and a short text; nothing of its body is read.
  static constexpr std::uint64_t kMaxReplyBytes = std::uint64_t{16} << 10;
  static constexpr double kFirstRetrySeconds = 1.0;
  static constexpr double kMaxRetrySeconds = 60.0;

  EventUploader();
  ~EventUploader();
  EventUploader(const EventUploader&) = delete;
  EventUploader& operator=(const EventUploader&) = delete;

  // The full ingestion address and the app identifier batches carry; an empty url holds the
  // events back. A batch in flight finishes with the destination it was sent to.
  void SetDestination(std::string url, std::string appId);
  void Enqueue(nlohmann::json event);
  void Pump();

  // At quit, when no frame follows: sends what waits, batch after batch, moving the HTTP client
  // itself, until the queue is empty, a batch fails or the time is up (a batch still in flight
  // then is abandoned and stays queued). Without a destination nothing is sent.
  void Flush(double seconds);
  // The events not sent, oldest first, in a file for the next start (the file goes when the
  // queue is empty); Restore puts such a file's events before those queued now and removes it.
  // A file that cannot be written or read is an error on the console.
  void Save(const std::filesystem::path& file) const;
  void Restore(const std::filesystem::path& file);

  // Events not yet taken by the server, the batch in flight included.
  std::size_t Pending() const { return queue_.size(); }
  bool InFlight() const { return request_ != nullptr; }

 private:
  void SendNextBatch();
  void FinishRequest();
  void ScheduleRetry(const std::string& why);

  std::deque<nlohmann::json> queue_;
  std::string url_;
  std::string appId_;
  std::unique_ptr<HttpRequest> request_;
  std::size_t inFlight_ = 0;  // events at the head of the queue that the request carries
  double retryAt_ = 0;
  double retryPause_ = 0;
  bool warnedFailing_ = false;
  bool warnedOverflow_ = false;
};

}  // namespace engine::analytics

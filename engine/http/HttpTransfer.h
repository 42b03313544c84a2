#pragma once
// Internal to engine/http: the libcurl side of one request in flight. The client owns it; the
// request points at it while it runs.
//
// Two threads share it. Its network thread (HttpClient.cpp) runs curl and its callbacks: they
// read only what was fixed when the request was sent, and put the body where its sink wants it
// (the memory body, the output file, or the queue of chunks for the chunk handler), all under
// `lock`. The main thread hands the queued chunks to the chunk handler, reads the progress, and
// ends the request. The chunk handler and back-pressure functions live here rather than in the
// request, so a request destroyed from inside its own handler leaves a transfer that is merely
// ownerless: the client lets it go once the network thread has given it back.
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "engine/http/HttpRequest.h"

namespace engine {

struct HttpRequest::Transfer {
  // --- Main thread only.
  HttpRequest* owner = nullptr;
  HttpRequest::ChunkHandler chunkHandler;
  HttpRequest::Backlogged backlogged;
  bool handedOver = false;  // given to a network thread, which has not given it back yet
  std::size_t lane = 0;     // the client's network lane that runs it

  // --- Fixed before the transfer starts; read by either thread.
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string url;
  std::string requestBody;  // curl reads a POST body from here while it sends
  // Redirects must stay on the request's own origin (it has headers of its own, or a body).
  bool ownOriginOnly = false;
  bool hasChunkHandler = false;
  // Fed on the network thread, under `lock` and only while not cancelled (HttpBodySink.h).
  std::shared_ptr<HttpBodySink> bodySink;
  std::filesystem::path outputPath;
  std::uint64_t maxBodyBytes = 0;  // 0: the default for the sink
  std::uint64_t maxErrorBodyBytes = HttpRequest::kDefaultMaxErrorBodyBytes;

  // --- Network thread only (and the main thread once that thread has stopped).
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::string statusLine;
  std::string location;  // the Location header of the answer being read
  int pausable = -1;     // http(s) can be held back, file:// cannot; unknown until the first body bytes
  bool inMulti = false;

  // --- Flags one thread raises for the other.
  std::atomic<bool> cancelled{false};       // the request went away: curl stops the transfer
  std::atomic<bool> resumeWanted{false};    // the chunk queue has room again
  std::atomic<std::int64_t> announced{-1};  // body bytes the server announced, -1 when unknown

  // --- Under `lock`: the body's sinks and what they took.
  std::mutex lock;
  std::FILE* output = nullptr;
  // Decided when the first body byte arrives: a successful answer streams into the sinks above,
  // any other answer is collected in `body`.
  bool sinkChosen = false;
  bool streaming = false;
  long status = 0;                         // of the answer whose body is arriving
  std::uint64_t bodyLimit = 0;             // the limit for the chosen sink (0: none)
  std::atomic<std::uint64_t> accepted{0};  // body bytes taken so far; read without the lock
  std::string body;                        // an answer held in memory, handed to the response at the end
  std::deque<std::string> chunks;          // for the chunk handler, oldest first
  std::uint64_t queuedBytes = 0;
  bool paused = false;      // held by the network thread until the chunk queue or the body sink has room
  bool sinkEnding = false;  // the body sink was told the body is complete
  std::string writeError;
  // The output file of a transfer that ended well has reached the disk and is closed (by the
  // network thread, off the main thread), or could not: outputError.
  bool outputClosed = false;
  std::string outputError;

  // Chunks queued for the chunk handler beyond this hold the transfer (its socket waits) until
  // the main thread has handed half of them over.
  static constexpr std::uint64_t kMaxQueuedBytes = std::uint64_t{1} << 20;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    DiscardOutput();
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
  }

  // Takes body bytes of an answer with this status into the sink the status chooses; false (with
  // writeError set) when they must be refused. Chunks for the handler are queued. Under `lock`.
  bool Accept(const char* data, std::size_t bytes, long answerStatus);

  // At the end of the transfer: when it ended well (the transport completed, nothing refused, a
  // success status) its output file, made now for an empty body, is flushed and closed, and its
  // body sink is told the body is complete. Under `lock`.
  void EndOutput(long answerStatus, bool transportCompleted);

  // A transfer that does not succeed leaves no file behind under the output name. Under `lock`.
  void DiscardOutput() {
    if (output == nullptr && !outputClosed) return;
    if (output != nullptr) std::fclose(output);
    output = nullptr;
    outputClosed = false;
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
  }
};

}  // namespace engine

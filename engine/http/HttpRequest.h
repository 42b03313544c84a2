#pragma once
// One HTTP(S) or file:// transfer on the engine's HTTP client.
//
// Life of a request, all on the thread that pumps the client (the main thread):
//   1. construct it (GET, or POST with a raw body) and set its options;
//   2. Send() hands it to the client's network thread, which moves its bytes; nothing blocks;
//   3. the pumps (HttpClient::Pump(), one per frame in the frame loop) show its progress and call
//      its chunk handler; IsDone() turns true in the pump
//      that finishes it, and Response() is then final.
// The request and everything it calls (chunk handler, back-pressure) stay on the main thread; a
// body sink, fed on a network thread, is the one exception.
// Destroying a request that is still in flight aborts its transfer. A request is sent at most
// once. The object stays where it is while in flight (it is neither copied nor moved). Aborting or
// destroying a request, or sending a new one, is safe anywhere, a chunk handler included.
//
// Streaming: by default the body is collected in memory. With an output file, a chunk handler
// and/or a body sink (engine/http/HttpBodySink.h, fed on the network thread), the body of a
// successful answer goes there instead, chunk by chunk as it arrives (the body of an error status
// is still collected in memory, and neither the file, the handler nor the sink sees it). The output file is
// replaced when the first byte arrives, and a transfer that fails after that removes it, so a cut download
// never stays behind under that name. A file that cannot be written fails the request with an error naming
// the file.
//
// Limits: a body held in memory never grows past the request's maximum (MaxBodyBytes, or
// MaxErrorBodyBytes for the body of an error status); a larger answer fails the request with the
// error "Response body exceeds <n> bytes" as soon as it shows (an announced length or the bytes
// themselves), and the transfer stops there. A streamed body has no maximum unless one is set.
// Redirects: an https request follows https only; a request with headers of its own or a POST
// body follows redirects on its own host (scheme, host and port) only, and fails with
// "Redirect to another host refused" otherwise, so neither reaches another server.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/http/HttpBodySink.h"
#include "engine/http/HttpResponse.h"

namespace engine {

class HttpClient;
struct HttpClientState;

class HttpRequest {
 public:
  enum class Method { Get, Post };
  using ChunkHandler = std::function<void(std::span<const std::uint8_t> chunk)>;
  // True while the chunk handler cannot take more bytes yet.
  using Backlogged = std::function<bool()>;

  // Defaults of the in-memory limits: a caller that knows what it fetches sets its own.
  static constexpr std::uint64_t kDefaultMaxBodyBytes = std::uint64_t{4} << 20;
  static constexpr std::uint64_t kDefaultMaxErrorBodyBytes = std::uint64_t{16} << 10;

  // url: http://, https:// or file://. Other schemes fail when the transfer runs.
  static std::unique_ptr<HttpRequest> Get(std::string url);
  static std::unique_ptr<HttpRequest> Post(std::string url, std::string body);

  HttpRequest(Method method, std::string url, std::string body = {});
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // --- Options; each throws std::logic_error once the request is sent.
  // A header line "name: value". A name or value holding a line break or a NUL byte, or an
  // empty or malformed name, throws std::invalid_argument: it would change the request itself.
  void SetHeader(std::string_view name, std::string_view value);
  // Whole seconds for the entire transfer; 0 or less means no limit.
  void SetTimeout(int seconds);
  // Ends the transfer with an error when no byte arrives for that many whole seconds (a stalled
  // server that holds the connection); 0 or less means no limit.
  void SetLowSpeedLimit(int seconds);
  void SetOutputFile(std::filesystem::path path);
  void SetChunkHandler(ChunkHandler handler);
  // The body of a successful answer goes to the sink, on the network thread, as it arrives; the
  // request holds the sink until its transfer is over, and ends only once the sink has Ended.
  void SetBodySink(std::shared_ptr<HttpBodySink> sink);
  // The largest body of a successful answer. Without a call: kDefaultMaxBodyBytes when the body
  // is held in memory, no limit when it streams to a file, a chunk handler or a body sink.
  void SetMaxBodyBytes(std::uint64_t bytes);
  // The largest body of an error status, which is always held in memory.
  void SetMaxErrorBodyBytes(std::uint64_t bytes);
  // Back-pressure for the chunk handler: while this returns true, the transfer holds its next
  // chunk (its socket waits) and asks again in the next pump. Only http(s) transfers can wait.
  void SetBacklogged(Backlogged backlogged);

  // --- Running.
  // Throws std::logic_error when called twice.
  void Send();
  // Ends a transfer in flight at once: done, not succeeded, error "Request aborted". Does nothing
  // when the request is not in flight.
  void Abort();

  // --- State.
  bool IsSent() const { return sent_; }
  bool IsDone() const { return done_; }
  // Body bytes of the final answer received so far, as of the last pump (with a chunk handler:
  // the bytes handed to it).
  std::uint64_t DownloadedBytes() const { return downloaded_; }
  // The body size the server announced, or -1 while it is unknown (no Content-Length yet).
  std::int64_t ExpectedBytes() const;
  // Final once IsDone(); before that it is the empty, unsucceeded response.
  const HttpResponse& Response() const { return response_; }
  // Moves the response out (for handing it on without copying a large body).
  HttpResponse TakeResponse() { return std::move(response_); }

  Method GetMethod() const { return method_; }
  const std::string& Url() const { return url_; }
  int Timeout() const { return timeoutSeconds_; }
  // What SetMaxBodyBytes set; 0 when it was not called.
  std::uint64_t MaxBodyBytes() const { return maxBodyBytes_; }
  std::uint64_t MaxErrorBodyBytes() const { return maxErrorBodyBytes_; }

 private:
  friend class HttpClient;
  friend struct HttpClientState;
  friend class HttpStandIn;
  struct Transfer;

  void RequireUnsent(const char* what) const;
  // Called by a backend: hands the request's sinks, limits and redirect rule to its transfer.
  void Attach(Transfer& transfer);
  // Called by the client: builds the curl handle for this request; false when curl refused.
  bool Configure(Transfer& transfer, const std::string& caBundle);
  // Body bytes of an answer with this status, taken on the main thread (the stand-in): into the
  // sink the status chooses, the chunk handler called at once; false when they were refused (a
  // write or the chunk handler failed, or the request went away meanwhile).
  bool TakeBody(Transfer& transfer, const char* data, std::size_t bytes, long status);
  // Hands one queued chunk to the chunk handler; false when the handler failed (its error kept as
  // the transfer's) or the request went away meanwhile.
  static bool DeliverChunk(Transfer& transfer, const std::string& chunk);
  // curl's callbacks, on the client's network thread: they touch the transfer only, never the
  // request. MayFollow is false (with the transfer's error set) at the end of a redirect's
  // headers that the request must not follow.
  static size_t OnBody(char* data, size_t size, size_t count, void* transfer);
  static size_t OnHeader(char* data, size_t size, size_t count, void* transfer);
  static size_t Body(Transfer& transfer, char* data, size_t bytes);
  static size_t Header(Transfer& transfer, char* data, size_t bytes);
  static bool MayFollow(Transfer& transfer);
  // Ends the request with the answer's status and announced length, or with a transport error.
  void Complete(Transfer& transfer, long status, std::int64_t length, std::string transportError);
  // Ends the request without its transfer (abort, reset, a handle curl would not take).
  void EndWithError(std::string error);

  Method method_;
  std::string url_;
  std::string requestBody_;
  std::vector<std::pair<std::string, std::string>> headers_;
  int timeoutSeconds_ = 0;
  int lowSpeedSeconds_ = 0;
  std::filesystem::path outputPath_;
  ChunkHandler chunkHandler_;
  std::shared_ptr<HttpBodySink> bodySink_;
  Backlogged backlogged_;
  std::uint64_t maxBodyBytes_ = 0;  // 0: not set, the default for the sink applies
  std::uint64_t maxErrorBodyBytes_ = kDefaultMaxErrorBodyBytes;

  bool sent_ = false;
  bool done_ = false;
  Transfer* transfer_ = nullptr;  // owned by the client while in flight
  std::uint64_t downloaded_ = 0;
  std::int64_t expectedAtEnd_ = -1;
  HttpResponse response_;
};

}  // namespace engine

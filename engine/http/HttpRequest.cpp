#include "engine/http/HttpRequest.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "engine/http/HttpClient.h"
#include "engine/http/HttpTransfer.h"

namespace engine {

namespace {

// RFC 9110 token characters: anything else in a header name would let the caller's text reshape
// the request.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool IsSuccessStatus(long status) {
  // file:// reads carry no status at all.
  return status == 0 || (status >= 200 && status < 300);
}

std::string TrimLineEnd(const char* data, size_t size) {
  while (size > 0 && (data[size - 1] == '\r' || data[size - 1] == '\n')) --size;
  return std::string(data, size);
}

std::string TooLarge(std::uint64_t limit) {
  return "Response body exceeds " + std::to_string(limit) + " bytes";
}

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Scheme, host and port (the scheme's default when none is written), lower case.
using Origin = std::tuple<std::string, std::string, std::string>;

// The origin of target read against base (target may be relative); nullopt when either does not parse.
std::optional<Origin> OriginOf(const std::string& base, const std::string& target) {
  CURLU* url = curl_url();
  if (url == nullptr) return std::nullopt;
  std::optional<Origin> origin;
  if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      (target.empty() || curl_url_set(url, CURLUPART_URL, target.c_str(), 0) == CURLUE_OK)) {
    Origin parts;
    bool ok = true;
    for (auto [part, out] :
         {std::pair{CURLUPART_SCHEME, &std::get<0>(parts)}, std::pair{CURLUPART_HOST, &std::get<1>(parts)},
          std::pair{CURLUPART_PORT, &std::get<2>(parts)}}) {
      char* value = nullptr;
      if (curl_url_get(url, part, &value, CURLU_DEFAULT_PORT) != CURLUE_OK) {
        ok = false;
        break;
      }
      *out = value;
      curl_free(value);
      for (char& c : *out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (ok) origin = std::move(parts);
  }
  curl_url_cleanup(url);
  return origin;
}

std::string SystemError(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::unique_ptr<HttpRequest> HttpRequest::Get(std::string url) {
  return std::make_unique<HttpRequest>(Method::Get, std::move(url));
}

std::unique_ptr<HttpRequest> HttpRequest::Post(std::string url, std::string body) {
  return std::make_unique<HttpRequest>(Method::Post, std::move(url), std::move(body));
}

HttpRequest::HttpRequest(Method method, std::string url, std::string body)
    : method_(method), url_(std::move(url)), requestBody_(std::move(body)) {}

HttpRequest::~HttpRequest() {
  if (transfer_ != nullptr) HttpClient::Stop(*this);
}

void HttpRequest::RequireUnsent(const char* what) const {
  if (sent_) throw std::logic_error(std::string("HttpRequest::") + what + ": the request was already sent");
}

void HttpRequest::SetHeader(std::string_view name, std::string_view value) {
  RequireUnsent("SetHeader");
  if (name.empty()) throw std::invalid_argument("HttpRequest::SetHeader: empty header name");
  for (char c : name) {
    if (!IsTokenChar(c)) throw std::invalid_argument("HttpRequest::SetHeader: invalid header name");
  }
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') {
      throw std::invalid_argument("HttpRequest::SetHeader: line break or NUL in a header value");
    }
  }
  headers_.emplace_back(std::string(name), std::string(value));
}

void HttpRequest::SetTimeout(int seconds) {
  RequireUnsent("SetTimeout");
  timeoutSeconds_ = seconds;
}

void HttpRequest::SetLowSpeedLimit(int seconds) {
  RequireUnsent("SetLowSpeedLimit");
  lowSpeedSeconds_ = seconds;
}

void HttpRequest::SetOutputFile(std::filesystem::path path) {
  RequireUnsent("SetOutputFile");
  outputPath_ = std::move(path);
}

void HttpRequest::SetChunkHandler(ChunkHandler handler) {
  RequireUnsent("SetChunkHandler");
  chunkHandler_ = std::move(handler);
}

void HttpRequest::SetBodySink(std::shared_ptr<HttpBodySink> sink) {
  RequireUnsent("SetBodySink");
  bodySink_ = std::move(sink);
}

void HttpRequest::SetMaxBodyBytes(std::uint64_t bytes) {
  RequireUnsent("SetMaxBodyBytes");
  maxBodyBytes_ = bytes;
}

void HttpRequest::SetMaxErrorBodyBytes(std::uint64_t bytes) {
  RequireUnsent("SetMaxErrorBodyBytes");
  maxErrorBodyBytes_ = bytes;
}

void HttpRequest::SetBacklogged(Backlogged backlogged) {
  RequireUnsent("SetBacklogged");
  backlogged_ = std::move(backlogged);
}

void HttpRequest::Send() {
  RequireUnsent("Send");
  sent_ = true;
  HttpClient::Start(*this);
}

void HttpRequest::Abort() {
  if (transfer_ == nullptr) return;
  HttpClient::Stop(*this);
  EndWithError("Request aborted");
}

std::int64_t HttpRequest::ExpectedBytes() const {
  if (transfer_ == nullptr) return expectedAtEnd_;
  return transfer_->announced.load(std::memory_order_relaxed);
}

void HttpRequest::Attach(Transfer& t) {
  t.owner = this;
  t.url = url_;
  t.ownOriginOnly = !headers_.empty() || method_ == Method::Post;
  t.outputPath = outputPath_;
  t.hasChunkHandler = static_cast<bool>(chunkHandler_);
  t.chunkHandler = std::move(chunkHandler_);
  t.backlogged = std::move(backlogged_);
  t.bodySink = std::move(bodySink_);
  t.maxBodyBytes = maxBodyBytes_;
  t.maxErrorBodyBytes = maxErrorBodyBytes_;
}

bool HttpRequest::Configure(Transfer& t, const std::string& caBundle) {
  Attach(t);
  t.requestBody = std::move(requestBody_);
  t.easy = curl_easy_init();
  if (t.easy == nullptr) return false;
  CURL* e = t.easy;

  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()));
  set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file"));
  // A server may send us elsewhere on the web, never into the local file system.
  set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L));
  // and never from https down to plain http.
  set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR,
                       StartsWithNoCase(url_, "https:") ? "https" : "http,https"));
  // Credentials stay with the host they were given for (custom headers: see MayFollow).
  set(curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L));
  // Idle connections are not kept for long: a server that closed them would leave them half-open.
  set(curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, 30L));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
  // A body sink takes large downloads: larger reads mean fewer trips through curl and the kernel.
  set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, t.bodySink ? 512L * 1024L : 64L * 1024L));
  if (timeoutSeconds_ > 0) set(curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds_)));
  if (lowSpeedSeconds_ > 0) {
    set(curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(lowSpeedSeconds_)));
  }
  if (!caBundle.empty()) {
    set(curl_easy_setopt(e, CURLOPT_CAINFO, caBundle.c_str()));
    set(curl_easy_setopt(e, CURLOPT_CAPATH, nullptr));
  }

  bool hasContentType = false;
  for (const auto& [name, value] : headers_) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) hasContentType = true;
    // "name;" is curl's way to send a header with an empty value ("name:" would remove it).
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(t.headers, line.c_str());
    if (grown == nullptr) return false;
    t.headers = grown;
  }
  if (method_ == Method::Post) {
    set(curl_easy_setopt(e, CURLOPT_POST, 1L));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size())));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.requestBody.data()));
    // A raw body is bytes, not a form; and no "Expect: 100-continue" round trip before large bodies.
    for (const char* line :
         {hasContentType ? nullptr : "Content-Type: application/octet-stream", "Expect:"}) {
      if (line == nullptr) continue;
      curl_slist* grown = curl_slist_append(t.headers, line);
      if (grown == nullptr) return false;
      t.headers = grown;
    }
  }
  if (t.headers != nullptr) set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));
  return ok;
}

bool HttpRequest::MayFollow(Transfer& t) {
  if (!t.ownOriginOnly) return true;
  char* current = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
  std::optional<Origin> origin = OriginOf(t.url, {});
  std::optional<Origin> target = OriginOf(current != nullptr ? current : t.url, t.location);
  if (origin && target && *origin == *target) return true;
  std::lock_guard guard(t.lock);
  t.writeError = "Redirect to another host refused: the request's headers and body stay with " +
                 (origin ? std::get<1>(*origin) : t.url);
  return false;
}

size_t HttpRequest::Header(Transfer& t, char* data, size_t bytes) {
  std::string_view line(data, bytes);
  // Every answer (a redirect, an interim 1xx, the final one) starts with its status line; the
  // last one seen belongs to the answer the request ends with.
  if (StartsWithNoCase(line, "HTTP/")) {
    t.statusLine = TrimLineEnd(data, bytes);
    t.location.clear();
  } else if (StartsWithNoCase(line, "location:")) {
    std::string value = TrimLineEnd(data + 9, bytes - 9);
    size_t start = value.find_first_not_of(" \t");
    t.location = start == std::string::npos ? std::string() : value.substr(start);
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (IsFollowedRedirect(status) && !t.location.empty()) return MayFollow(t) ? bytes : 0;
    // The length shows as soon as the answer's headers are in.
    curl_off_t length = -1;
    if (status >= 200 && curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
      t.announced.store(length, std::memory_order_relaxed);
  }
  return bytes;
}

size_t HttpRequest::Body(Transfer& t, char* data, size_t bytes) {
  if (t.pausable < 0) {
    char* scheme = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_SCHEME, &scheme);
    t.pausable = scheme != nullptr && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
  }
  std::lock_guard guard(t.lock);
  if (t.pausable == 1 && t.streaming &&
      ((t.hasChunkHandler && t.queuedBytes >= Transfer::kMaxQueuedBytes) ||
       (t.bodySink && t.bodySink->Full()))) {
    t.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  long status = 0;
  if (!t.sinkChosen) {
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
      t.announced.store(length, std::memory_order_relaxed);
  }
  return t.Accept(data, bytes, status) ? bytes : 0;
}

// No exception may cross curl's C frames: each callback catches everything, keeps it as the
// transfer's error and stops the transfer.
size_t HttpRequest::OnHeader(char* data, size_t size, size_t count, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  if (t->cancelled.load()) return 0;
  try {
    return Header(*t, data, size * count);
  } catch (const std::bad_alloc&) {
    std::lock_guard guard(t->lock);
    t->writeError = "Out of memory while reading the response headers";
  } catch (...) {
    std::lock_guard guard(t->lock);
    t->writeError = "Cannot read the response headers";
  }
  return 0;
}

size_t HttpRequest::OnBody(char* data, size_t size, size_t count, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  if (t->cancelled.load()) return 0;  // the request went away: tell curl to stop
  try {
    return Body(*t, data, size * count);
  } catch (const std::bad_alloc&) {
    std::lock_guard guard(t->lock);
    t->writeError = "Out of memory for the response body";
  } catch (const std::exception& e) {
    std::lock_guard guard(t->lock);
    t->writeError = std::string("Cannot take the response body: ") + e.what();
  } catch (...) {
    std::lock_guard guard(t->lock);
    t->writeError = "Cannot take the response body";
  }
  return 0;
}

bool HttpRequest::Transfer::Accept(const char* data, std::size_t bytes, long answerStatus) {
  if (cancelled.load()) return false;
  if (!sinkChosen) {
    sinkChosen = true;
    status = answerStatus;
    const bool success = IsSuccessStatus(answerStatus);
    streaming = (!outputPath.empty() || hasChunkHandler || bodySink) && success;
    if (!success) {
      bodyLimit = maxErrorBodyBytes;
    } else {
      bodyLimit = maxBodyBytes != 0 ? maxBodyBytes : streaming ? 0 : kDefaultMaxBodyBytes;
    }
    const std::int64_t length = announced.load(std::memory_order_relaxed);
    if (bodyLimit != 0 && length > 0 && static_cast<std::uint64_t>(length) > bodyLimit) {
      writeError = TooLarge(bodyLimit);
      return false;
    }
    if (streaming && !outputPath.empty()) {
      output = std::fopen(outputPath.c_str(), "wb");
      if (output == nullptr) {
        writeError = SystemError("Cannot write", outputPath, errno);
        return false;
      }
    }
  }

  if (bodyLimit != 0 && bytes > bodyLimit - std::min<std::uint64_t>(accepted.load(), bodyLimit)) {
    writeError = TooLarge(bodyLimit);
    return false;
  }
  accepted.fetch_add(bytes, std::memory_order_relaxed);
  if (!streaming) {
    body.append(data, bytes);
    return true;
  }
  if (output != nullptr && std::fwrite(data, 1, bytes, output) != bytes) {
    writeError = SystemError("Cannot write", outputPath, errno);
    return false;
  }
  if (hasChunkHandler) {
    chunks.emplace_back(data, bytes);
    queuedBytes += bytes;
  }
  if (bodySink) bodySink->Take({reinterpret_cast<const std::uint8_t*>(data), bytes});
  return true;
}

void HttpRequest::Transfer::EndOutput(long answerStatus, bool transportCompleted) {
  if (!transportCompleted || !writeError.empty() || !IsSuccessStatus(answerStatus) || cancelled.load())
    return;
  if (bodySink && !sinkEnding) {
    try {
      bodySink->End();
      sinkEnding = true;
    } catch (const std::exception& e) {
      writeError = std::string("Cannot take the response body: ") + e.what();
      return;
    } catch (...) {
      writeError = "Cannot take the response body";
      return;
    }
  }
  if (outputPath.empty()) return;
  // An empty body never opened the file; the request still promises one.
  if (output == nullptr) output = std::fopen(outputPath.c_str(), "wb");
  if (output == nullptr) {
    outputError = SystemError("Cannot write", outputPath, errno);
    return;
  }
  // Buffered bytes reach the disk here, so a full disk can first show up now.
  bool flushed = std::fflush(output) == 0;
  int flushError = errno;
  bool closed = std::fclose(output) == 0;
  int closeError = errno;
  output = nullptr;
  if (!flushed || !closed) {
    outputError = SystemError("Cannot write", outputPath, flushed ? closeError : flushError);
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
    return;
  }
  outputClosed = true;
}

bool HttpRequest::TakeBody(Transfer& t, const char* data, std::size_t bytes, long status) {
  {
    std::lock_guard guard(t.lock);
    if (!t.Accept(data, bytes, status)) return false;
  }
  // On the main thread: the chunk handler sees its chunk at once.
  for (;;) {
    std::string chunk;
    {
      std::lock_guard guard(t.lock);
      if (t.chunks.empty()) break;
      chunk = std::move(t.chunks.front());
      t.chunks.pop_front();
      t.queuedBytes -= chunk.size();
      downloaded_ = t.accepted - t.queuedBytes;
    }
    if (!DeliverChunk(t, chunk)) return false;
  }
  std::lock_guard guard(t.lock);
  downloaded_ = t.accepted;
  return true;
}

bool HttpRequest::DeliverChunk(Transfer& t, const std::string& chunk) {
  std::string error;
  try {
    t.chunkHandler({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()});
  } catch (const std::exception& e) {
    error = std::string("Chunk handler failed: ") + e.what();
  } catch (...) {
    error = "Chunk handler failed";
  }
  if (!error.empty()) {
    std::lock_guard guard(t.lock);
    if (t.writeError.empty()) t.writeError = std::move(error);
    return false;
  }
  // The handler may have aborted or destroyed its own request.
  return t.owner != nullptr;
}

void HttpRequest::Complete(Transfer& t, long status, std::int64_t length, std::string transportError) {
  expectedAtEnd_ = length;
  std::lock_guard guard(t.lock);
  downloaded_ = t.accepted;

  bool succeeded = false;
  std::string error;
  // A write that failed can never end in a success, even where the transport carried on past it
  // (a chunk refused as a paused transfer resumes).
  if (!transportError.empty() || !t.writeError.empty()) {
    error = !t.writeError.empty() ? t.writeError : std::move(transportError);
  } else if (!IsSuccessStatus(status)) {
    error = t.statusLine.empty() ? "HTTP status " + std::to_string(status) : t.statusLine;
  } else {
    succeeded = true;
  }

  // The backend ended the output when the transfer ended (EndOutput).
  if (succeeded && !t.outputPath.empty()) {
    if (!t.outputError.empty()) {
      succeeded = false;
      error = t.outputError;
    }
  }
  // Also a file that was complete when a chunk handler failed on one of the last chunks.
  if (!succeeded) t.DiscardOutput();
  t.outputClosed = false;  // a finished file stays when the transfer goes

  response_.succeeded = succeeded;
  response_.status = status;
  response_.error = std::move(error);
  if (!t.streaming) response_.body = std::move(t.body);
  done_ = true;
  transfer_ = nullptr;
}

void HttpRequest::EndWithError(std::string error) {
  transfer_ = nullptr;
  response_.succeeded = false;
  response_.error = std::move(error);
  done_ = true;
}

}  // namespace engine

#include "engine/http/HttpRequest.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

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
  if (transfer_->easy == nullptr) return -1;  // a stand-in's transfer announces nothing
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
  return length;
}

void HttpRequest::Attach(Transfer& t) {
  t.owner = this;
  t.outputPath = outputPath_;
  t.chunkHandler = std::move(chunkHandler_);
}

bool HttpRequest::Configure(Transfer& t, const std::string& caBundle) {
  Attach(t);
  t.easy = curl_easy_init();
  if (t.easy == nullptr) return false;
  CURL* e = t.easy;

  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_URL, url_.c_str()));
  set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file"));
  // A server may send us elsewhere on the web, never into the local file system.
  set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L));
  set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
  set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024L));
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
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size())));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, requestBody_.data()));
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

size_t HttpRequest::OnHeader(char* data, size_t size, size_t count, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  size_t bytes = size * count;
  if (t->owner == nullptr) return 0;
  // Every answer (a redirect, an interim 1xx, the final one) starts with its status line; the
  // last one seen belongs to the answer the request ends with.
  if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) t->statusLine = TrimLineEnd(data, bytes);
  return bytes;
}

size_t HttpRequest::OnBody(char* data, size_t size, size_t count, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  size_t bytes = size * count;
  HttpRequest* request = t->owner;
  if (request == nullptr) return 0;  // aborted inside this pump: tell curl to stop
  if (t->pausable < 0) {
    char* scheme = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_SCHEME, &scheme);
    t->pausable = scheme != nullptr && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
  }
  if (t->pausable == 1 && PumpBudgetSpent()) {
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  long status = 0;
  if (!t->sinkChosen) curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  return request->TakeBody(*t, data, bytes, status) ? bytes : 0;
}

bool HttpRequest::TakeBody(Transfer& transfer, const char* data, std::size_t bytes, long status) {
  Transfer* t = &transfer;
  if (!t->sinkChosen) {
    t->sinkChosen = true;
    t->streaming = (!t->outputPath.empty() || t->chunkHandler) && IsSuccessStatus(status);
    if (t->streaming && !t->outputPath.empty()) {
      t->output = std::fopen(t->outputPath.c_str(), "wb");
      if (t->output == nullptr) {
        t->writeError = SystemError("Cannot write", t->outputPath, errno);
        return false;
      }
    }
  }

  downloaded_ += bytes;
  if (!t->streaming) {
    response_.body.append(data, bytes);
    return true;
  }
  if (t->output != nullptr && std::fwrite(data, 1, bytes, t->output) != bytes) {
    t->writeError = SystemError("Cannot write", t->outputPath, errno);
    return false;
  }
  if (t->chunkHandler) {
    try {
      t->chunkHandler({reinterpret_cast<const std::uint8_t*>(data), bytes});
    } catch (const std::exception& e) {
      t->writeError = std::string("Chunk handler failed: ") + e.what();
      return false;
    } catch (...) {
      t->writeError = "Chunk handler failed";
      return false;
    }
    // The handler may have aborted or destroyed its own request.
    if (t->owner == nullptr) return false;
  }
  return true;
}

void HttpRequest::Finish(Transfer& t, int curlCode) {
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::string transportError;
  if (curlCode != CURLE_OK) {
    transportError = t.errorBuffer[0] != '\0' ? std::string(t.errorBuffer)
                                              : curl_easy_strerror(static_cast<CURLcode>(curlCode));
  }
  Complete(t, status, length, std::move(transportError));
}

void HttpRequest::Complete(Transfer& t, long status, std::int64_t length, std::string transportError) {
  expectedAtEnd_ = length;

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

  if (succeeded && !t.outputPath.empty()) {
    // An empty body never opened the file; the request still promises one.
    if (t.output == nullptr) t.output = std::fopen(t.outputPath.c_str(), "wb");
    if (t.output == nullptr) {
      succeeded = false;
      error = SystemError("Cannot write", t.outputPath, errno);
    } else {
      // Buffered bytes reach the disk here, so a full disk can first show up now.
      bool flushed = std::fflush(t.output) == 0;
      int flushError = errno;
      bool closed = std::fclose(t.output) == 0;
      int closeError = errno;
      t.output = nullptr;
      if (!flushed || !closed) {
        succeeded = false;
        error = SystemError("Cannot write", t.outputPath, flushed ? closeError : flushError);
        std::error_code ignored;
        std::filesystem::remove(t.outputPath, ignored);
      }
    }
  }
  if (!succeeded) t.DiscardOutput();

  response_.succeeded = succeeded;
  response_.status = status;
  response_.error = std::move(error);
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

#include "engine/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/FrameHooks.h"
#include "engine/core/ProcessState.h"
#include "engine/http/HttpBackend.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/HttpTransfer.h"

namespace engine {

// The client's process-wide state; a friend of HttpRequest so the pump can finish requests.
struct HttpClientState {
  using Transfer = HttpRequest::Transfer;

  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers;
  // Sent and not yet handed to curl, oldest first: each pump hands over at most kStartsPerPump,
  // and curl holds at most kMaxInCurl at a time, so a flood of requests neither stretches a frame
  // nor opens a socket each.
  std::deque<Transfer*> queue;
  std::size_t inCurl = 0;
  std::string caBundle;
  std::chrono::microseconds budget{kDefaultBudget};
  std::chrono::steady_clock::time_point deadline;
  bool budgeted = false;  // a pump is running and its deadline counts
  // True while curl runs our callbacks: a request stopped then only loses its owner, and the
  // transfer is removed from curl once the call has returned.
  bool insideCurl = false;

  static constexpr std::chrono::microseconds kDefaultBudget{4000};
  static constexpr std::size_t kStartsPerPump = 16;
  static constexpr std::size_t kMaxInCurl = 32;
  // Connections: open at once, to one host, and kept idle for reuse.
  static constexpr long kMaxConnections = 32;
  static constexpr long kMaxHostConnections = 16;
  static constexpr long kMaxIdleConnections = 16;

  ~HttpClientState() {
    for (auto& t : transfers) {
      if (t->owner != nullptr) t->owner->transfer_ = nullptr;
      if (multi != nullptr && !t->queued) curl_multi_remove_handle(multi, t->easy);
    }
    transfers.clear();
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  // The libcurl backend.
  static void Start(HttpRequest& request);
  static void Stop(HttpRequest& request);
  static void Pump();
  static void AbortAll();
  static std::size_t ActiveCount();

  static void Finish(Transfer& t, CURLcode code) { t.owner->Finish(t, code); }
  static void Orphan(Transfer& t, const char* error) {
    HttpRequest* owner = t.owner;
    t.owner = nullptr;
    owner->EndWithError(error);
  }
};

namespace {
using ClientState = HttpClientState;
using Transfer = HttpClientState::Transfer;

// The pump runs as a frame hook from the first request on, and comes back after an engine reset.
FrameHookSlot& PumpHook() {
  // Never destroyed: the engine's hook list may outlive it at process exit.
  static FrameHookSlot& slot = *new FrameHookSlot([] { HttpClient::Pump(); });
  return slot;
}

ClientState& State() {
  static ClientState state;
  return state;
}

CURLM* Multi() {
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  ClientState& s = State();
  if (s.multi == nullptr) {
    s.multi = curl_multi_init();
    if (s.multi != nullptr) {
      curl_multi_setopt(s.multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, ClientState::kMaxConnections);
      curl_multi_setopt(s.multi, CURLMOPT_MAX_HOST_CONNECTIONS, ClientState::kMaxHostConnections);
      curl_multi_setopt(s.multi, CURLMOPT_MAXCONNECTS, ClientState::kMaxIdleConnections);
    }
  }
  return s.multi;
}

void Discard(ClientState& s, Transfer* t) {
  if (t->queued) {
    std::erase(s.queue, t);
  } else {
    curl_multi_remove_handle(s.multi, t->easy);
    --s.inCurl;
  }
  auto it = std::find_if(s.transfers.begin(), s.transfers.end(), [t](const auto& p) { return p.get() == t; });
  if (it != s.transfers.end()) s.transfers.erase(it);
}

void ReapOrphans(ClientState& s) {
  for (size_t i = s.transfers.size(); i-- > 0;) {
    if (s.transfers[i]->owner == nullptr) Discard(s, s.transfers[i].get());
  }
}

void Harvest(ClientState& s) {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    CURLcode code = msg->data.result;
    if (t == nullptr) continue;
    if (t->owner != nullptr) HttpClientState::Finish(*t, code);
    // msg points into curl's handle; it is not read after this.
    Discard(s, t);
  }
}

// Hands the oldest queued transfers to curl, as far as this pump's share and curl's room allow.
void StartQueued(ClientState& s) {
  for (std::size_t started = 0;
       started < ClientState::kStartsPerPump && s.inCurl < ClientState::kMaxInCurl && !s.queue.empty();) {
    Transfer* t = s.queue.front();
    s.queue.pop_front();
    t->queued = false;
    if (t->owner == nullptr) {
      ++s.inCurl;  // counted as in curl so that the reaper's Discard balances
      continue;
    }
    if (curl_multi_add_handle(s.multi, t->easy) != CURLM_OK) {
      ++s.inCurl;
      HttpClientState::Orphan(*t, "Could not start the request");
      continue;
    }
    ++s.inCurl;
    ++started;
  }
}

void Perform(ClientState& s) {
  int running = 0;
  s.insideCurl = true;
  curl_multi_perform(s.multi, &running);
  s.insideCurl = false;
  Harvest(s);
  ReapOrphans(s);
}

// Transfers held back by the last pump go on first; curl hands each its kept chunk right here.
// A chunk refused at that moment (a write or a chunk handler failing) is reported only by
// curl_easy_pause, and curl would carry on with the transfer short of those bytes: such a
// transfer ends here, with the write's error.
void Resume(ClientState& s) {
  std::vector<std::pair<Transfer*, CURLcode>> refused;
  s.insideCurl = true;
  for (size_t i = 0; i < s.transfers.size(); ++i) {
    Transfer* t = s.transfers[i].get();
    if (!t->paused) continue;
    t->paused = false;
    CURLcode code = curl_easy_pause(t->easy, CURLPAUSE_CONT);
    if (code == CURLE_OK && !t->writeError.empty()) code = CURLE_WRITE_ERROR;
    if (code != CURLE_OK) refused.emplace_back(t, code);
  }
  s.insideCurl = false;
  for (auto [t, code] : refused) {
    if (t->owner != nullptr) HttpClientState::Finish(*t, code);
    Discard(s, t);
  }
}

}  // namespace

bool PumpBudgetSpent() {
  const ClientState& s = State();
  return s.budgeted && std::chrono::steady_clock::now() >= s.deadline;
}

void HttpClientState::Pump() {
  ClientState& s = State();
  if (s.multi == nullptr || s.transfers.empty() || s.insideCurl) return;
  s.deadline = std::chrono::steady_clock::now() + s.budget;
  s.budgeted = true;
  Resume(s);
  StartQueued(s);
  for (;;) {
    Perform(s);
    if (s.transfers.empty() || PumpBudgetSpent()) break;
    // Go round again only while a socket already holds something: polling with a zero time-out
    // never waits.
    int ready = 0;
    if (curl_multi_poll(s.multi, nullptr, 0, 0, &ready) != CURLM_OK || ready == 0) break;
  }
  s.budgeted = false;
}

void HttpClientState::Start(HttpRequest& request) {
  CURLM* multi = Multi();
  ClientState& s = State();
  auto transfer = std::make_unique<Transfer>();
  if (multi == nullptr || !request.Configure(*transfer, s.caBundle)) {
    request.EndWithError("Could not set up the request");
    return;
  }
  // Curl takes it in a pump; never here, where curl may be running our callbacks.
  transfer->queued = true;
  s.queue.push_back(transfer.get());
  request.transfer_ = transfer.get();
  s.transfers.push_back(std::move(transfer));
}

void HttpClientState::Stop(HttpRequest& request) {
  ClientState& s = State();
  Transfer* t = request.transfer_;
  if (t == nullptr) return;
  request.transfer_ = nullptr;
  t->owner = nullptr;
  if (!s.insideCurl) Discard(s, t);
}

void HttpClientState::AbortAll() {
  ClientState& s = State();
  for (size_t i = s.transfers.size(); i-- > 0;) {
    Transfer* t = s.transfers[i].get();
    if (t->owner != nullptr) HttpClientState::Orphan(*t, "Request aborted");
    Discard(s, t);
  }
}

std::size_t HttpClientState::ActiveCount() {
  const ClientState& s = State();
  return static_cast<std::size_t>(std::count_if(s.transfers.begin(), s.transfers.end(),
                                                [](const auto& t) { return t->owner != nullptr; }));
}

namespace {

class CurlBackend final : public HttpBackend {
 public:
  void Start(HttpRequest& request) override { HttpClientState::Start(request); }
  void Stop(HttpRequest& request) override { HttpClientState::Stop(request); }
  void Pump() override { HttpClientState::Pump(); }
  std::size_t ActiveCount() const override { return HttpClientState::ActiveCount(); }
  void AbortAll() override { HttpClientState::AbortAll(); }
};

// The backend a test installed, if any; libcurl otherwise.
std::shared_ptr<HttpBackend>& Installed() {
  static std::shared_ptr<HttpBackend> backend;
  return backend;
}

HttpBackend& Backend() {
  static CurlBackend curl;
  return Installed() ? *Installed() : curl;
}

}  // namespace

void HttpClient::Pump() { Backend().Pump(); }

void HttpClient::UseBackend(std::shared_ptr<HttpBackend> backend) {
  Backend().AbortAll();
  Installed() = std::move(backend);
}

void HttpClient::SetCaBundle(std::string path) { State().caBundle = std::move(path); }

const std::string& HttpClient::CaBundle() { return State().caBundle; }

void HttpClient::SetPumpBudget(std::chrono::microseconds budget) { State().budget = budget; }

std::size_t HttpClient::ActiveCount() { return Backend().ActiveCount(); }

void HttpClient::ResetForTests() {
  UseBackend(nullptr);
  HttpClientState::AbortAll();
  ClientState& s = State();
  s.caBundle.clear();
  s.budget = HttpClientState::kDefaultBudget;
}

namespace {
const engine::ProcessState::Holder holder{"engine::HttpClient", engine::ProcessState::Stage::Http,
                                          &HttpClient::ResetForTests};
}  // namespace

void HttpClient::Start(HttpRequest& request) {
  PumpHook().Ensure();
  Backend().Start(request);
}

void HttpClient::Stop(HttpRequest& request) { Backend().Stop(request); }

}  // namespace engine

#include "engine/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/FrameHooks.h"
#include "engine/core/ProcessState.h"
#include "engine/http/HttpBackend.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/HttpTransfer.h"

namespace engine {

// The client's process-wide state; a friend of HttpRequest so the pump can finish requests.
//
// Threads: the main thread owns the requests, the transfers' list and queue, and everything that
// calls the callers' code. The network thread owns the multi handle and the transfers it was
// handed, until it gives them back; it sees nothing else. Between the two go the hand-over and
// give-back lists under `mutex`, and each transfer's flags and sinks (HttpTransfer.h).
struct HttpClientState {
  using Transfer = HttpRequest::Transfer;

  // A transfer the network thread has given back, with how it ended there.
  struct Ended {
    Transfer* transfer = nullptr;
    long status = 0;
    std::int64_t length = -1;
    std::string error;  // the transport's error, empty when curl completed the transfer
  };

  CURLM* multi = nullptr;

  // --- Main thread.
  std::vector<std::unique_ptr<Transfer>> transfers;
  // Given back and not yet finished: their chunk handler still has chunks to take.
  std::deque<Ended> ended;
  std::string caBundle;
  std::chrono::microseconds budget{kDefaultBudget};
  // True while a pump runs: chunk handlers may then stop requests or send new ones, and
  // transfers are let go only once the pump is over.
  bool pumping = false;
  // Some transfer lost its request since the last reap.
  bool reapWanted = false;

  // --- Shared, under `mutex`.
  std::mutex mutex;
  std::vector<Transfer*> handOver;  // sent, not yet taken by the network thread, oldest first
  std::vector<Ended> givenBack;
  std::atomic<bool> anyGivenBack{false};  // givenBack has something: a pump need not lock to see
  bool stopping = false;
  std::thread network;

  // --- Network thread (and the main thread once it is joined).
  // Taken over and waiting for room in curl, oldest first: curl holds at most kMaxInCurl at a
  // time, so a flood of requests does not open a socket each.
  std::deque<Transfer*> waiting;
  std::vector<Transfer*> running;

  static constexpr std::chrono::microseconds kDefaultBudget{4000};
  static constexpr std::size_t kMaxInCurl = 32;
  // Connections: open at once, to one host, and kept idle for reuse.
  static constexpr long kMaxConnections = 32;
  static constexpr long kMaxHostConnections = 16;
  static constexpr long kMaxIdleConnections = 16;

  ~HttpClientState() {
    StopNetwork();
    for (auto& t : transfers) {
      if (t->owner != nullptr) t->owner->transfer_ = nullptr;
    }
    DropAll();
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  // The libcurl backend.
  static void Start(HttpRequest& request);
  static void Stop(HttpRequest& request);
  static void Pump();
  static void AbortAll();
  static std::size_t ActiveCount();

  void NetworkLoop();
  void StartNetwork();
  // Asks the network thread to stop and waits for it; the main thread owns everything then.
  void StopNetwork();
  void Wake() {
    if (multi != nullptr) curl_multi_wakeup(multi);
  }
  // Lets every transfer go; only with the network thread stopped.
  void DropAll() {
    for (auto& t : transfers) {
      if (t->inMulti) curl_multi_remove_handle(multi, t->easy);
      t->inMulti = false;
    }
    transfers.clear();
    ended.clear();
    handOver.clear();
    givenBack.clear();
    waiting.clear();
    running.clear();
  }

  // On the network thread: takes what the main thread handed over, gives back the waiting
  // transfers it cancelled, and puts the oldest waiting ones into curl as far as there is room.
  void TakeHandedOver(std::vector<Ended>& out);
  // Gives the transfer to the network thread, which starts it as soon as curl has room.
  void HandOver(Transfer& t);
  void Collect();
  void Deliver(std::chrono::steady_clock::time_point deadline);
  // Hands the oldest queued chunk to the chunk handler; false when there was none to hand over.
  bool DeliverOne(Transfer& t);
  void FinishEnded();
  void Reap();
  // The transfer's request fails now, with the error already kept or this one.
  void Fail(Transfer& t, std::string error);
  // The transfer's request went away: its file goes at once, the network thread drops it.
  void Cancel(Transfer& t);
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

// On the network thread: takes the transfer out of curl, with how curl ended it.
ClientState::Ended GiveBack(CURLM* multi, Transfer* t, CURLcode code) {
  ClientState::Ended e;
  e.transfer = t;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &e.status);
  curl_off_t length = -1;
  curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  e.length = length;
  if (code != CURLE_OK)
    e.error = t->errorBuffer[0] != '\0' ? std::string(t->errorBuffer) : curl_easy_strerror(code);
  {
    std::lock_guard guard(t->lock);
    t->EndOutput(e.status, code == CURLE_OK);
  }
  curl_multi_remove_handle(multi, t->easy);
  t->inMulti = false;
  return e;
}

}  // namespace

void HttpClientState::TakeHandedOver(std::vector<Ended>& out) {
  {
    std::lock_guard guard(mutex);
    waiting.insert(waiting.end(), handOver.begin(), handOver.end());
    handOver.clear();
  }
  // A request that went away before its transfer reached curl has nothing in curl to stop.
  for (auto it = waiting.begin(); it != waiting.end();) {
    if ((*it)->cancelled.load()) {
      out.push_back({*it, 0, -1, {}});
      it = waiting.erase(it);
    } else {
      ++it;
    }
  }
  while (running.size() < kMaxInCurl && !waiting.empty()) {
    Transfer* t = waiting.front();
    waiting.pop_front();
    if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
      out.push_back({t, 0, -1, "Could not start the request"});
      continue;
    }
    t->inMulti = true;
    running.push_back(t);
  }
}

// The network thread: starts what the main thread handed over as soon as curl has room, lets go
// of what it cancelled, resumes what it drained, and otherwise sleeps in curl until a socket, a
// curl timer or the main thread (curl_multi_wakeup) wakes it. It never runs the callers' code.
void HttpClientState::NetworkLoop() {
  std::vector<Ended> out;
  for (;;) {
    {
      std::lock_guard guard(mutex);
      if (stopping) return;
    }
    TakeHandedOver(out);
    for (std::size_t i = 0; i < running.size();) {
      Transfer* t = running[i];
      CURLcode code = CURLE_OK;
      if (!t->cancelled.load() && t->resumeWanted.exchange(false)) {
        {
          std::lock_guard guard(t->lock);
          t->paused = false;
        }
        // curl hands the chunk it kept to the body callback right here. A chunk refused at that
        // moment is reported only by this call, and curl would carry on short of those bytes:
        // such a transfer ends here, with the write's error.
        code = curl_easy_pause(t->easy, CURLPAUSE_CONT);
        std::lock_guard guard(t->lock);
        if (code == CURLE_OK && !t->writeError.empty()) code = CURLE_WRITE_ERROR;
      }
      if (t->cancelled.load() || code != CURLE_OK) {
        out.push_back(GiveBack(multi, t, code));
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ++i;
    }
    int active = 0;
    curl_multi_perform(multi, &active);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      CURLcode code = msg->data.result;
      if (t == nullptr) continue;
      // msg points into curl's handle; it is not read after this.
      out.push_back(GiveBack(multi, t, code));
      std::erase(running, t);
    }
    const bool roomFreed = !out.empty();
    if (!out.empty()) {
      std::lock_guard guard(mutex);
      for (Ended& e : out) givenBack.push_back(std::move(e));
      out.clear();
      anyGivenBack = true;
    }
    // Transfers that ended left room in curl: the waiting ones start at once, not after a poll.
    if (roomFreed && !waiting.empty()) continue;
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

void HttpClientState::StartNetwork() {
  if (network.joinable()) return;
  network = std::thread([this] { NetworkLoop(); });
}

void HttpClientState::StopNetwork() {
  if (!network.joinable()) return;
  {
    std::lock_guard guard(mutex);
    stopping = true;
  }
  Wake();
  network.join();
  std::lock_guard guard(mutex);
  stopping = false;
}

void HttpClientState::HandOver(Transfer& t) {
  t.handedOver = true;
  bool wake = false;
  {
    std::lock_guard guard(mutex);
    // A list that was not empty has woken the thread already, and it takes the whole list.
    wake = handOver.empty();
    handOver.push_back(&t);
  }
  StartNetwork();
  if (wake) Wake();
}

void HttpClientState::Collect() {
  if (!anyGivenBack.load()) return;
  std::vector<Ended> back;
  {
    std::lock_guard guard(mutex);
    back.swap(givenBack);
    anyGivenBack = false;
  }
  for (Ended& e : back) {
    e.transfer->handedOver = false;
    ended.push_back(std::move(e));
  }
}

void HttpClientState::Cancel(Transfer& t) {
  {
    std::lock_guard guard(t.lock);
    t.cancelled = true;
    t.DiscardOutput();
  }
  reapWanted = true;
  if (t.handedOver) Wake();
}

void HttpClientState::Fail(Transfer& t, std::string error) {
  HttpRequest* owner = t.owner;
  if (owner == nullptr) return;
  t.owner = nullptr;
  long status = 0;
  {
    std::lock_guard guard(t.lock);
    if (t.writeError.empty()) t.writeError = std::move(error);
    status = t.status;
  }
  Cancel(t);
  owner->Complete(t, status, t.announced.load(), {});
}

bool HttpClientState::DeliverOne(Transfer& t) {
  {
    std::lock_guard guard(t.lock);
    if (t.chunks.empty()) return false;
  }
  if (t.backlogged) {
    try {
      if (t.backlogged()) return false;
    } catch (const std::bad_alloc&) {
      Fail(t, "Out of memory for the response body");
      return false;
    } catch (const std::exception& e) {
      Fail(t, std::string("Cannot take the response body: ") + e.what());
      return false;
    } catch (...) {
      Fail(t, "Cannot take the response body");
      return false;
    }
  }
  std::string chunk;
  bool resume = false;
  {
    std::lock_guard guard(t.lock);
    chunk = std::move(t.chunks.front());
    t.chunks.pop_front();
    t.queuedBytes -= chunk.size();
    t.owner->downloaded_ = t.accepted - t.queuedBytes;
    resume = t.paused && t.queuedBytes <= Transfer::kMaxQueuedBytes / 2;
  }
  if (resume) {
    t.resumeWanted = true;
    Wake();
  }
  if (!HttpRequest::DeliverChunk(t, chunk)) Fail(t, {});
  return true;
}

// Round by round, one chunk to each transfer that has one, until none has or the budget is
// spent; at least one chunk goes over in every pump, so a pump always moves forward.
void HttpClientState::Deliver(std::chrono::steady_clock::time_point deadline) {
  for (bool moved = true; moved;) {
    moved = false;
    const std::size_t count = transfers.size();  // requests sent meanwhile wait for the next pump
    for (std::size_t i = 0; i < count; ++i) {
      Transfer& t = *transfers[i];
      if (t.owner == nullptr || !t.hasChunkHandler) continue;
      if (!DeliverOne(t)) continue;
      moved = true;
      if (std::chrono::steady_clock::now() >= deadline) return;
    }
  }
}

// Requests whose transfer ended end too, in the order the network thread gave them back, as soon
// as their chunk handler has had every chunk.
void HttpClientState::FinishEnded() {
  for (auto it = ended.begin(); it != ended.end();) {
    Transfer& t = *it->transfer;
    if (t.owner == nullptr) {
      it = ended.erase(it);
      reapWanted = true;
      continue;
    }
    bool pending = false;
    {
      std::lock_guard guard(t.lock);
      pending = !t.chunks.empty() && t.writeError.empty();
    }
    if (pending) {
      ++it;
      continue;
    }
    HttpRequest* owner = t.owner;
    t.owner = nullptr;
    Ended e = std::move(*it);
    it = ended.erase(it);
    reapWanted = true;
    owner->Complete(t, e.status, e.length, std::move(e.error));
  }
}

void HttpClientState::Reap() {
  if (!reapWanted) return;
  reapWanted = false;
  std::erase_if(transfers, [](const auto& t) { return t->owner == nullptr && !t->handedOver; });
}

void HttpClientState::Pump() {
  ClientState& s = State();
  if (s.transfers.empty() || s.pumping) return;
  s.pumping = true;
  const auto deadline = std::chrono::steady_clock::now() + s.budget;
  s.Collect();
  // Progress of the bodies that go to memory or a file, which the network thread takes alone.
  for (auto& t : s.transfers) {
    if (t->owner == nullptr || t->hasChunkHandler) continue;
    t->owner->downloaded_ = t->accepted.load(std::memory_order_relaxed);
  }
  s.Deliver(deadline);
  s.FinishEnded();
  s.pumping = false;
  s.Reap();
}

void HttpClientState::Start(HttpRequest& request) {
  CURLM* multi = Multi();
  ClientState& s = State();
  auto transfer = std::make_unique<Transfer>();
  if (multi == nullptr || !request.Configure(*transfer, s.caBundle)) {
    request.EndWithError("Could not set up the request");
    return;
  }
  Transfer& t = *transfer;
  request.transfer_ = &t;
  s.transfers.push_back(std::move(transfer));
  s.HandOver(t);
}

void HttpClientState::Stop(HttpRequest& request) {
  ClientState& s = State();
  Transfer* t = request.transfer_;
  if (t == nullptr) return;
  request.transfer_ = nullptr;
  t->owner = nullptr;
  // The network thread gives it back at its next turn; a pump lets it go then.
  s.Cancel(*t);
}

void HttpClientState::AbortAll() {
  ClientState& s = State();
  if (s.pumping) {
    // From inside a chunk handler: the running pump lets the transfers go.
    for (auto& t : s.transfers) {
      if (t->owner == nullptr) continue;
      HttpRequest* owner = t->owner;
      Stop(*owner);
      owner->EndWithError("Request aborted");
    }
    return;
  }
  s.StopNetwork();
  for (auto& t : s.transfers) {
    if (HttpRequest* owner = t->owner) {
      t->owner = nullptr;
      owner->EndWithError("Request aborted");
    }
  }
  s.DropAll();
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

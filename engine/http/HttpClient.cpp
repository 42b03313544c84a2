#include "engine/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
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
// calls the callers' code. The network threads (two lanes, each with its own multi handle, so
// that the kernel's work for many fast transfers is spread over two cores) own the transfers they
// were handed, until they give them back; they see nothing else. Between the main thread and a
// lane go the lane's hand-over and give-back lists under its mutex, and each transfer's flags and
// sinks (HttpTransfer.h).
struct HttpClientState {
  using Transfer = HttpRequest::Transfer;

  // A transfer a network thread has given back, with how it ended there.
  struct Ended {
    Transfer* transfer = nullptr;
    long status = 0;
    std::int64_t length = -1;
    std::string error;  // the transport's error, empty when curl completed the transfer
  };

  static constexpr std::size_t kLanes = 2;
  static constexpr std::chrono::microseconds kDefaultBudget{4000};
  // Per lane: curl holds at most this many transfers at a time (the others wait in the lane, so a
  // flood of requests does not open a socket each), and the connections open at once, to one
  // host, and kept idle for reuse. The client's caps are these times kLanes.
  static constexpr std::size_t kMaxInCurl = 16;
  static constexpr long kMaxConnections = 16;
  static constexpr long kMaxHostConnections = 8;
  static constexpr long kMaxIdleConnections = 8;

  // One network thread and its multi handle.
  struct Lane {
    CURLM* multi = nullptr;
    // The same handle for wake-ups from other threads (a body sink with room again); null once
    // the handle is gone.
    std::atomic<CURLM*> wakeable{nullptr};
    std::atomic<bool>* anyGivenBack = nullptr;  // the client's: something was given back

    // --- Main thread.
    std::size_t load = 0;  // transfers handed over and not yet given back

    // --- Shared, under `mutex`.
    std::mutex mutex;
    std::vector<Transfer*> handOver;  // sent, not yet taken by the network thread, oldest first
    std::vector<Ended> givenBack;
    bool stopping = false;
    std::thread thread;

    // --- Network thread (and the main thread once it is joined).
    // Taken over and waiting for room in curl, oldest first.
    std::deque<Transfer*> waiting;
    std::vector<Transfer*> running;

    void Loop();
    // Takes what the main thread handed over, gives back the waiting transfers it cancelled, and
    // puts the oldest waiting ones into curl as far as there is room.
    void TakeHandedOver(std::vector<Ended>& out);
    void Start() {
      if (!thread.joinable()) thread = std::thread([this] { Loop(); });
    }
    // Asks the network thread to stop and waits for it; the main thread owns everything then.
    void Stop();
    void Wake() {
      if (multi != nullptr) curl_multi_wakeup(multi);
    }
    void Clear() {
      handOver.clear();
      givenBack.clear();
      waiting.clear();
      running.clear();
      load = 0;
    }
  };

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

  std::array<Lane, kLanes> lanes;
  std::atomic<bool> anyGivenBack{false};  // some lane gave something back: a pump need not lock to see

  ~HttpClientState() {
    StopNetwork();
    for (auto& t : transfers) {
      if (t->owner != nullptr) t->owner->transfer_ = nullptr;
    }
    DropAll();
    for (Lane& lane : lanes) {
      lane.wakeable.store(nullptr);
      if (lane.multi != nullptr) curl_multi_cleanup(lane.multi);
    }
  }

  // The libcurl backend.
  static void Start(HttpRequest& request);
  static void Stop(HttpRequest& request);
  static void Pump();
  static void AbortAll();
  static std::size_t ActiveCount();

  // Makes the lanes' multi handles once; false when curl could not.
  bool ReadyLanes();
  void StopNetwork() {
    for (Lane& lane : lanes) lane.Stop();
  }
  // Lets every transfer go; only with the network threads stopped.
  void DropAll() {
    for (auto& t : transfers) {
      if (t->inMulti) curl_multi_remove_handle(lanes[t->lane].multi, t->easy);
      t->inMulti = false;
    }
    transfers.clear();
    ended.clear();
    for (Lane& lane : lanes) lane.Clear();
  }

  // Gives the transfer to the least loaded lane, whose network thread starts it as soon as curl
  // has room.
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

// On a network thread: takes the transfer out of curl, with how curl ended it.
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

bool HttpClientState::ReadyLanes() {
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  for (Lane& lane : lanes) {
    if (lane.multi == nullptr) {
      lane.multi = curl_multi_init();
      if (lane.multi == nullptr) return false;
      curl_multi_setopt(lane.multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaxConnections);
      curl_multi_setopt(lane.multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
      curl_multi_setopt(lane.multi, CURLMOPT_MAXCONNECTS, kMaxIdleConnections);
      lane.anyGivenBack = &anyGivenBack;
      lane.wakeable.store(lane.multi);
    }
  }
  return true;
}

void HttpClientState::Lane::TakeHandedOver(std::vector<Ended>& out) {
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

// A network thread: starts what the main thread handed over as soon as curl has room, lets go of
// what it cancelled, resumes what was drained, and otherwise sleeps in curl until a socket, a curl
// timer or another thread (curl_multi_wakeup) wakes it. It never runs the callers' code.
void HttpClientState::Lane::Loop() {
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
      if (t->bodySink) {
        // A held transfer goes on once its body sink has room (the sink wakes this thread then).
        std::lock_guard guard(t->lock);
        if (t->paused && !t->cancelled.load() && !t->bodySink->Full()) t->resumeWanted = true;
      }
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
      anyGivenBack->store(true);
    }
    // Transfers that ended left room in curl: the waiting ones start at once, not after a poll.
    if (roomFreed && !waiting.empty()) continue;
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

void HttpClientState::Lane::Stop() {
  if (!thread.joinable()) return;
  {
    std::lock_guard guard(mutex);
    stopping = true;
  }
  Wake();
  thread.join();
  std::lock_guard guard(mutex);
  stopping = false;
}

void HttpClientState::HandOver(Transfer& t) {
  std::size_t chosen = 0;
  for (std::size_t i = 1; i < kLanes; ++i)
    if (lanes[i].load < lanes[chosen].load) chosen = i;
  Lane& lane = lanes[chosen];
  t.lane = chosen;
  t.handedOver = true;
  ++lane.load;
  bool wake = false;
  {
    std::lock_guard guard(lane.mutex);
    // A list that was not empty has woken the thread already, and it takes the whole list.
    wake = lane.handOver.empty();
    lane.handOver.push_back(&t);
  }
  lane.Start();
  if (wake) lane.Wake();
}

void HttpClientState::Collect() {
  if (!anyGivenBack.load()) return;
  // Cleared first: a lane that gives back after its list was taken raises it again.
  anyGivenBack = false;
  std::vector<Ended> back;
  for (Lane& lane : lanes) {
    {
      std::lock_guard guard(lane.mutex);
      back.swap(lane.givenBack);
    }
    for (Ended& e : back) {
      e.transfer->handedOver = false;
      --lane.load;
      ended.push_back(std::move(e));
    }
    back.clear();
  }
}

void HttpClientState::Cancel(Transfer& t) {
  {
    std::lock_guard guard(t.lock);
    t.cancelled = true;
    t.DiscardOutput();
  }
  reapWanted = true;
  if (t.handedOver) lanes[t.lane].Wake();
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
    lanes[t.lane].Wake();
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
      pending = (!t.chunks.empty() && t.writeError.empty()) || (t.sinkEnding && !t.bodySink->Ended());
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
  ClientState& s = State();
  auto transfer = std::make_unique<Transfer>();
  if (!s.ReadyLanes() || !request.Configure(*transfer, s.caBundle)) {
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

void HttpBodySink::RoomAgain() {
  for (const HttpClientState::Lane& lane : State().lanes)
    if (CURLM* multi = lane.wakeable.load()) curl_multi_wakeup(multi);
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

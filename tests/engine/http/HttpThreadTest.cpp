// The client's network thread: it moves the bytes between pumps, while everything the callers
// see (chunk handlers, back-pressure, progress, completions) happens in a pump on the main thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "tests/engine/http/HttpTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
namespace fs = std::filesystem;

// Waits for something the network thread does, with no pump but what done() runs.
bool WaitWithoutPumping(const std::function<bool()>& done) {
  auto end = httptest::Clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (httptest::Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class HttpThreadTest : public httptest::HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    server_.AddFile("/big", httptest::Pattern(kBig));
    server_.Start();
  }
  static constexpr std::size_t kBig = 8u << 20;
  testserver::LoopbackServer server_;
};

TEST_F(HttpThreadTest, TheBodyReachesItsFileBetweenPumpsAndTheRequestEndsInAPump) {
  const fs::path out = Scratch() / "big";
  auto request = HttpRequest::Get(server_.Url("/big"));
  request->SetOutputFile(out);
  request->Send();  // hands it to the network thread at once
  // Within a write buffer of the whole body, with no pump at all.
  ASSERT_TRUE(WaitWithoutPumping([&] {
    std::error_code ec;
    return fs::file_size(out, ec) + 64 * 1024 >= kBig && !ec;
  }));
  EXPECT_FALSE(request->IsDone()) << "a request ends in a pump only";
  EXPECT_EQ(request->DownloadedBytes(), 0u) << "progress shows in a pump only";
  ASSERT_TRUE(httptest::PumpUntil([&] { return request->IsDone(); }));
  EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
  EXPECT_EQ(request->DownloadedBytes(), kBig);
  EXPECT_TRUE(httptest::SameBytes(httptest::ReadFile(out), httptest::Pattern(kBig)));
}

TEST_F(HttpThreadTest, ChunkHandlersAndBackPressureRunOnThePumpingThreadInsideThePump) {
  const auto mainThread = std::this_thread::get_id();
  bool pumping = false;
  int offThread = 0;
  int outsidePump = 0;
  std::string received;
  auto check = [&] {
    if (std::this_thread::get_id() != mainThread) ++offThread;
    if (!pumping) ++outsidePump;
  };
  auto request = HttpRequest::Get(server_.Url("/big"));
  request->SetChunkHandler([&](std::span<const std::uint8_t> chunk) {
    check();
    received.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  });
  request->SetBacklogged([&] {
    check();
    return false;
  });
  request->Send();
  ASSERT_TRUE(WaitWithoutPumping([&] {
    pumping = true;
    HttpClient::Pump();
    pumping = false;
    return request->IsDone();
  }));
  EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
  EXPECT_EQ(offThread, 0);
  EXPECT_EQ(outsidePump, 0);
  EXPECT_TRUE(httptest::SameBytes(received, httptest::Pattern(kBig)));
}

// More requests than curl takes at once, a few of them aborted at once: the network thread starts
// the others as room frees up, with no pump, and the pumps then end them.
TEST_F(HttpThreadTest, RequestsBeyondCurlsRoomStartWithoutAPump) {
  constexpr int kCount = 80;
  constexpr std::size_t kSize = 8u << 10;
  for (int i = 0; i < kCount; ++i) server_.AddFile("/s" + std::to_string(i), httptest::Pattern(kSize, i));
  auto out = [&](int i) { return Scratch() / ("s" + std::to_string(i)); };
  auto aborted = [](int i) { return i % 20 == 19; };
  std::vector<std::unique_ptr<HttpRequest>> requests;
  for (int i = 0; i < kCount; ++i) {
    requests.push_back(HttpRequest::Get(server_.Url("/s" + std::to_string(i))));
    requests.back()->SetOutputFile(out(i));
    requests.back()->Send();
    if (aborted(i)) requests.back()->Abort();
  }
  ASSERT_TRUE(WaitWithoutPumping([&] {
    for (int i = 0; i < kCount; ++i) {
      std::error_code ec;
      if (!aborted(i) && (fs::file_size(out(i), ec) != kSize || ec)) return false;
    }
    return true;
  }));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(requests[i]->IsDone(), aborted(i)) << i;

  ASSERT_TRUE(httptest::PumpUntil([&] { return HttpClient::ActiveCount() == 0; }));
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const auto& r = requests[i]->Response();
    if (aborted(i)) {
      EXPECT_EQ(r.error, "Request aborted");
      EXPECT_FALSE(fs::exists(out(i)));
      continue;
    }
    ASSERT_TRUE(r.succeeded) << r.error;
    EXPECT_TRUE(httptest::SameBytes(httptest::ReadFile(out(i)), httptest::Pattern(kSize, i)));
  }
}

// The network thread has the whole body in the file before the handler sees the last chunk: a
// handler that fails then still fails the request and takes the file away.
TEST_F(HttpThreadTest, AHandlerFailingOnTheLastChunkLeavesNoFile) {
  const fs::path out = Scratch() / "big";
  std::size_t handled = 0;
  auto request = HttpRequest::Get(server_.Url("/big"));
  request->SetOutputFile(out);
  request->SetChunkHandler([&](std::span<const std::uint8_t> chunk) {
    handled += chunk.size();
    if (handled == kBig) throw std::runtime_error("digest mismatch");
  });
  httptest::Complete(*request);
  EXPECT_EQ(handled, kBig);
  EXPECT_EQ(request->Response().error, "Chunk handler failed: digest mismatch");
  EXPECT_FALSE(fs::exists(out));
}

// A reset (between tests) with transfers in flight on the network thread: every request reads
// aborted at once, no callback comes afterwards, no file stays, and the next request starts the
// network thread again.
TEST_F(HttpThreadTest, AResetWithTransfersInFlightAbortsThemAndTheNextRequestStillRuns) {
  server_.SetFault("/big", {.trickleBytes = 20000, .trickleIntervalMs = 10});
  int chunks = 0;
  auto streamed = HttpRequest::Get(server_.Url("/big"));
  streamed->SetChunkHandler([&](std::span<const std::uint8_t>) { ++chunks; });
  auto toFile = HttpRequest::Get(server_.Url("/big"));
  toFile->SetOutputFile(Scratch() / "partial");
  auto waiting = HttpRequest::Get(server_.Url("/big"));
  streamed->Send();
  toFile->Send();
  ASSERT_TRUE(httptest::PumpUntil([&] { return chunks > 0 && fs::exists(Scratch() / "partial"); }));
  waiting->Send();  // not yet at its server, most likely

  HttpClient::ResetForTests();
  for (auto* r : {streamed.get(), toFile.get(), waiting.get()}) {
    EXPECT_TRUE(r->IsDone());
    EXPECT_EQ(r->Response().error, "Request aborted");
  }
  EXPECT_EQ(HttpClient::ActiveCount(), 0u);
  EXPECT_FALSE(fs::exists(Scratch() / "partial"));
  const int before = chunks;
  for (int i = 0; i < 10; ++i) HttpClient::Pump();
  EXPECT_EQ(chunks, before);

  server_.ClearFaults();
  auto again = HttpRequest::Get(server_.Url("/big"));
  again->SetMaxBodyBytes(kBig);
  httptest::Complete(*again);
  EXPECT_TRUE(again->Response().succeeded) << again->Response().error;
}

// The process ends with transfers in flight on the network thread, and with a request that
// outlives the client: the exit neither hangs nor calls anything of the request.
TEST_F(HttpThreadTest, TheProcessExitsWithTransfersInFlight) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  server_.SetFault("/big", {.trickleBytes = 1000, .trickleIntervalMs = 50});
  EXPECT_EXIT(
      {
        static std::unique_ptr<HttpRequest> outlives;  // destroyed after the client
        outlives = HttpRequest::Get(server_.Url("/big"));
        outlives->SetChunkHandler([](std::span<const std::uint8_t>) {});
        outlives->Send();
        static std::unique_ptr<HttpRequest> toFile;
        toFile = HttpRequest::Get(server_.Url("/big"));
        toFile->SetOutputFile(Scratch() / "partial");
        toFile->Send();
        httptest::PumpUntil([&] { return outlives->DownloadedBytes() > 0; });
        std::exit(outlives->IsDone() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

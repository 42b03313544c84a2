// Bodies streamed to a file and to a chunk handler as they arrive, the live byte counts, and what
// is left on disk when a streamed transfer fails.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "tests/engine/http/HttpTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::HttpRequest;
namespace fs = std::filesystem;

constexpr std::size_t kSize = 300000;

class HttpStreamingTest : public httptest::ServedFilesTest<kSize> {};

TEST_F(HttpStreamingTest, FileAndChunkHandlerSeeEveryByteInOrderAndMemoryKeepsNone) {
  std::string chunks;
  int calls = 0;
  auto request = HttpRequest::Get(server_.Url("/big.bin"));
  request->SetOutputFile(Scratch() / "big.bin.tmp");
  request->SetChunkHandler([&](std::span<const std::uint8_t> chunk) {
    chunks.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    ++calls;
  });
  httptest::Complete(*request);
  EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
  EXPECT_EQ(request->Response().body, "");
  EXPECT_TRUE(httptest::SameBytes(chunks, httptest::Pattern(kSize)));
  EXPECT_GT(calls, 1);
  EXPECT_TRUE(httptest::SameBytes(httptest::ReadFile(Scratch() / "big.bin.tmp"), httptest::Pattern(kSize)));
}

TEST_F(HttpStreamingTest, AnEmptyBodyStillMakesTheFile) {
  httptest::WriteFile(Scratch() / "out", "old content");
  auto request = HttpRequest::Get(server_.Url("/empty.bin"));
  request->SetOutputFile(Scratch() / "out");
  httptest::Complete(*request);
  EXPECT_TRUE(request->Response().succeeded);
  ASSERT_TRUE(fs::exists(Scratch() / "out"));
  EXPECT_EQ(fs::file_size(Scratch() / "out"), 0u);
}

TEST_F(HttpStreamingTest, ProgressIsVisibleWhileTheBodyArrives) {
  server_.SetFault("/big.bin", {.trickleBytes = 30000, .trickleIntervalMs = 40});
  auto request = HttpRequest::Get(server_.Url("/big.bin"));
  request->SetChunkHandler([](std::span<const std::uint8_t>) {});
  EXPECT_EQ(request->ExpectedBytes(), -1);
  request->Send();
  std::vector<std::uint64_t> seen;
  httptest::PumpUntil([&] {
    if (request->DownloadedBytes() > 0 && request->DownloadedBytes() < kSize) {
      EXPECT_EQ(request->ExpectedBytes(), static_cast<std::int64_t>(kSize));
      if (seen.empty() || seen.back() != request->DownloadedBytes())
        seen.push_back(request->DownloadedBytes());
    }
    return request->IsDone();
  });
  EXPECT_TRUE(request->Response().succeeded);
  EXPECT_GE(seen.size(), 3u) << "partial counts seen between frames";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(request->DownloadedBytes(), kSize);
  EXPECT_EQ(request->ExpectedBytes(), static_cast<std::int64_t>(kSize));
}

// A failed streamed transfer never leaves a file under the output name; an error status does
// not even touch a file that is already there.
TEST_F(HttpStreamingTest, FailuresLeaveNoPartialFile) {
  struct Case {
    const char* name;
    testserver::Fault fault;
    bool abortMidway;
    bool existingSurvives;
  };
  for (const Case& c : {Case{"cut short", {.truncate = true}, false, false},
                        Case{"aborted midway", {.trickleBytes = 20000, .trickleIntervalMs = 30}, true, false},
                        Case{"error status", {.status = 404}, false, true}}) {
    SCOPED_TRACE(c.name);
    fs::path out = Scratch() / (std::string(c.name) + ".tmp");
    httptest::WriteFile(out, "previous");
    server_.SetFault("/big.bin", c.fault);
    std::size_t handled = 0;
    auto request = HttpRequest::Get(server_.Url("/big.bin"));
    request->SetOutputFile(out);
    request->SetChunkHandler([&](std::span<const std::uint8_t> chunk) { handled += chunk.size(); });
    request->Send();
    httptest::PumpUntil([&] {
      if (c.abortMidway && request->DownloadedBytes() > 0) request->Abort();
      return request->IsDone();
    });
    EXPECT_FALSE(request->Response().succeeded);
    EXPECT_EQ(fs::exists(out), c.existingSurvives);
    if (c.existingSurvives) {
      EXPECT_EQ(httptest::ReadFile(out), "previous");
      EXPECT_EQ(handled, 0u) << "an error body reaches neither file nor handler";
      EXPECT_EQ(request->Response().Text(), "Injected status 404");
    }
  }
}

TEST_F(HttpStreamingTest, AFileThatCannotBeWrittenFailsTheRequestNamingIt) {
  fs::path out = Scratch() / "no-such-folder" / "big.bin.tmp";
  auto request = HttpRequest::Get(server_.Url("/big.bin"));
  request->SetOutputFile(out);
  httptest::Complete(*request);
  EXPECT_FALSE(request->Response().succeeded);
  EXPECT_NE(request->Response().error.find(out.string()), std::string::npos) << request->Response().error;
  EXPECT_FALSE(fs::exists(out));
}

// A disk that fills up midway, played by a file size limit: the write fails, the request fails
// with the file's name, and the partial file is gone.
TEST_F(HttpStreamingTest, AWriteThatFailsMidwayFailsTheRequest) {
  fs::path out = Scratch() / "big.bin.tmp";
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = kSize / 3;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  auto request = HttpRequest::Get(server_.Url("/big.bin"));
  request->SetOutputFile(out);
  httptest::Complete(*request);

  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(request->Response().succeeded);
  EXPECT_NE(request->Response().error.find(out.string()), std::string::npos) << request->Response().error;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(HttpStreamingTest, AChunkHandlerThatThrowsFailsItsRequestOnly) {
  auto failing = HttpRequest::Get(server_.Url("/big.bin"));
  failing->SetChunkHandler([](std::span<const std::uint8_t>) { throw std::runtime_error("digest broke"); });
  auto fine = HttpRequest::Get(server_.Url("/big.bin"));
  failing->Send();
  fine->Send();
  httptest::PumpUntil([&] { return failing->IsDone() && fine->IsDone(); });
  EXPECT_FALSE(failing->Response().succeeded);
  EXPECT_EQ(failing->Response().error, "Chunk handler failed: digest broke");
  EXPECT_TRUE(fine->Response().succeeded);
}

// A chunk that the pump budget held back is handed over when the next pump resumes the transfer;
// a handler failing on that chunk must fail the request, not leave a body short of it.
TEST_F(HttpStreamingTest, AChunkHandlerFailingOnAHeldBackChunkFailsItsRequest) {
  engine::HttpClient::SetPumpBudget(std::chrono::milliseconds(1));
  int calls = 0;
  auto request = HttpRequest::Get(server_.Url("/big.bin"));
  request->SetChunkHandler([&](std::span<const std::uint8_t>) {
    // The first chunk spends the budget, so the next one waits for the next pump.
    if (++calls == 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    else
      throw std::runtime_error("disk gone");
  });
  request->Send();
  httptest::PumpUntil([&] { return request->IsDone(); });
  EXPECT_GE(calls, 2);
  EXPECT_FALSE(request->Response().succeeded);
  EXPECT_EQ(request->Response().error, "Chunk handler failed: disk gone");
}

// A request may end itself from its own chunk handler (or end another one), even by destroying
// itself; the transfer stops and nothing touches freed memory.
TEST_F(HttpStreamingTest, RequestsEndedFromInsideAChunkHandler) {
  auto other = HttpRequest::Get(server_.Url("/big.bin"));
  auto self = HttpRequest::Get(server_.Url("/big.bin"));
  self->SetOutputFile(Scratch() / "self.tmp");
  int calls = 0;
  self->SetChunkHandler([&](std::span<const std::uint8_t>) {
    ++calls;
    other->Abort();
    self.reset();
  });
  server_.SetFault("/big.bin", {.trickleBytes = 10000, .trickleIntervalMs = 20});
  other->Send();
  self->Send();
  ASSERT_TRUE(httptest::PumpUntil([&] { return !self; }));
  EXPECT_TRUE(other->IsDone());
  EXPECT_EQ(other->Response().error, "Request aborted");
  for (int i = 0; i < 20; ++i) engine::HttpClient::Pump();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(engine::HttpClient::ActiveCount(), 0u);
  EXPECT_FALSE(fs::exists(Scratch() / "self.tmp"));
}

TEST_F(HttpStreamingTest, ARequestSentFromAChunkHandlerRuns) {
  auto follow = HttpRequest::Get(server_.Url("/big.bin"));
  auto first = HttpRequest::Get(server_.Url("/big.bin"));
  first->SetChunkHandler([&](std::span<const std::uint8_t>) {
    if (!follow->IsSent()) follow->Send();
  });
  first->Send();
  ASSERT_TRUE(httptest::PumpUntil([&] { return first->IsDone() && follow->IsDone(); }));
  EXPECT_TRUE(first->Response().succeeded);
  EXPECT_TRUE(follow->Response().succeeded) << follow->Response().error;
  EXPECT_TRUE(httptest::SameBytes(follow->Response().body, httptest::Pattern(kSize)));
}

}  // namespace

// Many transfers in flight at once on one pump, each delivering its own bytes.
#include <gtest/gtest.h>

#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "tests/engine/http/HttpTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::HttpRequest;

// Starts a group of downloads from one loopback server before the first pump, then pumps until the
// client's active count is zero and compares each body with the pattern it was served from. In
// both tests half of the requests keep their body in memory and half stream to a file, so both
// sinks are fed by the same pumps. Each file has its own pattern seed, so bytes delivered to the
// wrong request show as a mismatch. One test bounds the total time, the other counts pumps.
class HttpParallelTest : public httptest::HttpTest {};

TEST_F(HttpParallelTest, SixteenTransfersRunSideBySide) {
  constexpr int kCount = 16;
  constexpr int kDelayMs = 400;
  const auto www = Scratch() / "www";
  for (int i = 0; i < kCount; ++i) {
    // Size and seed both follow i: p0 has 524288 bytes and p15 has 524303, so swapped bodies
    // differ in length too.
    httptest::WriteFile(www / "Packages" / ("p" + std::to_string(i)), httptest::Pattern(512 * 1024 + i, i));
  }
  testserver::LoopbackServer server({.root = www});
  server.Start();
  server.SetFaultForAll({.delayMs = kDelayMs});

  std::vector<std::unique_ptr<HttpRequest>> requests;
  for (int i = 0; i < kCount; ++i) {
    requests.push_back(HttpRequest::Get(server.Url("/Packages/p" + std::to_string(i))));
    if (i % 2 == 1) requests.back()->SetOutputFile(Scratch() / ("p" + std::to_string(i) + ".tmp"));
  }
  auto start = httptest::Clock::now();
  for (auto& r : requests) r->Send();
  // Send() alone must make a request active; otherwise the wait below could see zero and end
  // before any transfer ran.
  EXPECT_EQ(engine::HttpClient::ActiveCount(), static_cast<std::size_t>(kCount));
  ASSERT_TRUE(httptest::PumpUntil([&] { return engine::HttpClient::ActiveCount() == 0; }));
  // Taken before the comparisons, so only transfer time counts. The limit below is 16 * 400 ms =
  // 6.4 s, divided by 4: 1.6 s.
  double seconds = std::chrono::duration<double>(httptest::Clock::now() - start).count();

  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const auto& r = requests[i]->Response();
    ASSERT_TRUE(r.succeeded) << r.error;
    std::string expected = httptest::Pattern(512 * 1024 + i, i);
    if (i % 2 == 1) {
      EXPECT_TRUE(
          httptest::SameBytes(httptest::ReadFile(Scratch() / ("p" + std::to_string(i) + ".tmp")), expected));
    } else {
      EXPECT_TRUE(httptest::SameBytes(r.body, expected));
    }
  }
  // One after the other they would need kCount delays.
  EXPECT_LT(seconds, kCount * kDelayMs / 1000.0 / 4);
}

// With a budget too small for even one chunk, every pump holds the transfers back after their
// first chunk; the bytes that curl keeps meanwhile must all arrive, in order, once each.
TEST_F(HttpParallelTest, TransfersHeldBackByThePumpBudgetLoseNothing) {
  testserver::LoopbackServer server;
  for (int i = 0; i < 4; ++i) server.AddFile("/f" + std::to_string(i), httptest::Pattern(1 << 18, 40 + i));
  server.Start();
  engine::HttpClient::SetPumpBudget(std::chrono::microseconds(1));

  std::vector<std::unique_ptr<HttpRequest>> requests;
  // Sized before the handlers are set: they hold a reference to this vector and run during later
  // pumps.
  std::vector<std::string> chunks(4);
  for (int i = 0; i < 4; ++i) {
    requests.push_back(HttpRequest::Get(server.Url("/f" + std::to_string(i))));
    if (i >= 2) {
      requests.back()->SetOutputFile(Scratch() / ("f" + std::to_string(i)));
      requests.back()->SetChunkHandler([&chunks, i](std::span<const std::uint8_t> c) {
        chunks[i].append(reinterpret_cast<const char*>(c.data()), c.size());
      });
    }
    requests.back()->Send();
  }
  int pumps = 0;
  ASSERT_TRUE(httptest::PumpUntil([&] {
    // Counts checks of the condition, one before each pump and a last one that ends the wait, so
    // 17 here means 16 pumps.
    ++pumps;
    return engine::HttpClient::ActiveCount() == 0;
  }));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(requests[i]->Response().succeeded) << requests[i]->Response().error;
    std::string expected = httptest::Pattern(1 << 18, 40 + i);
    if (i >= 2) {
      EXPECT_TRUE(httptest::SameBytes(chunks[i], expected));
      EXPECT_TRUE(httptest::SameBytes(httptest::ReadFile(Scratch() / ("f" + std::to_string(i))), expected));
    } else {
      EXPECT_TRUE(httptest::SameBytes(requests[i]->Response().body, expected));
    }
  }
  EXPECT_GT(pumps, 16) << "the budget spread the bodies over many pumps";
}

}  // namespace

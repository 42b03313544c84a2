// Each failure switch of the loopback server, as the client reports it, and within what time.
#include <gtest/gtest.h>

#include "engine/http/HttpRequest.h"
#include "tests/engine/http/HttpTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::HttpRequest;

// Runs a request against a loopback server with one failure switched on, then checks the outcome,
// the error text and the elapsed seconds. Each row of the table carries the server's fault, the
// client's timeout and the window in which the request must finish. The parameterised test applies
// them before sending and afterwards fetches a second path from the same server. A separate test
// covers faults set for all paths next to one set on a single path.
constexpr std::size_t kSize = 100000;

struct FaultCase {
  const char* name;
  testserver::Fault fault;
  bool refuse;
  // In seconds; the rows with 0 and -5 expect no time limit at all.
  int timeout;
  bool succeeds;
  // An empty piece is found at position 0 of any string, so the rows that succeed pass the text
  // check whatever the error holds.
  const char* errorPart;  // a piece of the expected error text
  double minSeconds;
  double maxSeconds;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class HttpFaultTest : public httptest::HttpTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HttpFaultTest, ClientReportsTheFault) {
  const FaultCase& c = GetParam();
  testserver::LoopbackServer server;
  server.AddFile("/file.bin", httptest::Pattern(kSize));
  server.AddFile("/other.bin", "untouched");
  server.Start();
  server.SetFault("/file.bin", c.fault);
  if (c.refuse) server.SetRefusing(true);

  auto request = HttpRequest::Get(server.Url("/file.bin"));
  request->SetTimeout(c.timeout);
  double seconds = httptest::Complete(*request);
  const auto& r = request->Response();

  EXPECT_EQ(r.succeeded, c.succeeds) << r.error;
  EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
  if (c.succeeds) {
    EXPECT_TRUE(httptest::SameBytes(r.body, httptest::Pattern(kSize)));
  }
  EXPECT_GE(seconds, c.minSeconds);
  EXPECT_LE(seconds, c.maxSeconds);

  // Refusing concerns the whole server, so it is lifted before the second fetch; the fault on
  // /file.bin stays set.
  if (c.refuse) server.SetRefusing(false);
  auto other = HttpRequest::Get(server.Url("/other.bin"));
  httptest::Complete(*other);
  EXPECT_EQ(other->Response().Text(), "untouched") << "a path's fault stays on that path";
}

// The windows follow from the numbers. 100000 bytes in pieces of 1000 every 50 ms take about 5 s,
// so a 1 s timeout cuts them off; in pieces of 25000 every 100 ms there are four pieces with three
// waits between them, about 0.3 s, just above the minimum of 0.25.
INSTANTIATE_TEST_SUITE_P(
    Faults, HttpFaultTest,
    ::testing::Values(
        FaultCase{"Refused", {}, true, 15, false, "connect", 0.0, 2.0},
        FaultCase{"DelayPastTimeOut", {.delayMs = 4000}, false, 1, false, "timed out", 0.9, 2.5},
        FaultCase{
            "ErrorStatus", {.status = 503}, false, 15, false, "HTTP/1.1 503 Service Unavailable", 0.0, 2.0},
        FaultCase{"BodyCutShort", {.truncate = true}, false, 15, false, "transfer closed", 0.0, 2.0},
        FaultCase{"SlowBodyPastTimeOut",
                  {.trickleBytes = 1000, .trickleIntervalMs = 50},
                  false,
                  1,
                  false,
                  "timed out",
                  0.9,
                  2.5},
        FaultCase{"SlowBodyWithoutTimeOut",
                  {.trickleBytes = 25000, .trickleIntervalMs = 100},
                  false,
                  0,
                  true,
                  "",
                  0.25,
                  5.0},
        FaultCase{"DelayWithinTimeOut", {.delayMs = 500}, false, 3, true, "", 0.45, 2.9},
        FaultCase{"DelayWithNoTimeOut", {.delayMs = 1500}, false, 0, true, "", 1.45, 5.0},
        FaultCase{"NegativeTimeOutIsNone", {.delayMs = 1200}, false, -5, true, "", 1.15, 5.0}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

class HttpFaultScopeTest : public httptest::HttpTest {};

TEST_F(HttpFaultScopeTest, GlobalFaultsApplyToEveryPathUntilAPathHasItsOwn) {
  testserver::LoopbackServer server;
  server.AddFile("/a", "A");
  server.AddFile("/b", "B");
  server.Start();
  server.SetFaultForAll({.status = 500});
  // A delay of 1 ms changes nothing in the answer but gives /b a fault of its own. That /b then
  // succeeds shows that its fault replaces the global status 500 and is not added to it.
  server.SetFault("/b", {.delayMs = 1});

  auto a = HttpRequest::Get(server.Url("/a"));
  auto b = HttpRequest::Get(server.Url("/b"));
  httptest::Complete(*a);
  httptest::Complete(*b);
  EXPECT_EQ(a->Response().error, "HTTP/1.1 500 Internal Server Error");
  EXPECT_TRUE(b->Response().succeeded);

  server.ClearFaults();
  auto again = HttpRequest::Get(server.Url("/a"));
  httptest::Complete(*again);
  EXPECT_EQ(again->Response().Text(), "A");
}

}  // namespace

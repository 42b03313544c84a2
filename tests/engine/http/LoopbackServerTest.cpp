// The loopback server's own promises that the client tests do not already show.
#include <gtest/gtest.h>

#include "engine/http/HttpRequest.h"
#include "tests/engine/http/HttpTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::HttpRequest;

// Exercises the loopback server with the HTTP client as the probe: files under a root, a port that
// closes and reopens, handlers and recorded requests, and a stop during a delayed answer. Each
// test builds its own server with the options it needs, so the fixture adds nothing to the HTTP
// one. Requests end only in a pump, which is why the tests drive them with Complete or PumpUntil.
class LoopbackServerTest : public httptest::HttpTest {};

TEST_F(LoopbackServerTest, ServesOnlyWhatLiesInsideItsRoot) {
  const auto root = Scratch() / "www";
  httptest::WriteFile(root / "inside.txt", "inside");
  httptest::WriteFile(Scratch() / "secret.txt", "secret");
  // The link lies inside the root but points out of it, so a check of the path text alone would
  // let /link.txt through; the target has to be checked too.
  std::filesystem::create_symlink(Scratch() / "secret.txt", root / "link.txt");
  testserver::LoopbackServer server({.root = root});
  server.Start();

  struct Case {
    std::string path;
    long status;
  };
  // Percent decoding turns %2e%2e into two dots and %5c into a backslash, so the check has to hold
  // for the decoded path. A lone slash names the root directory, not a file.
  for (const Case& c :
       {Case{"/inside.txt", 200}, Case{"/../secret.txt", 404}, Case{"/%2e%2e/secret.txt", 404},
        Case{"/link.txt", 404}, Case{"/", 404}, Case{"//inside.txt", 404}, Case{"/..%5csecret.txt", 404}}) {
    SCOPED_TRACE(c.path);
    // curl would fold "/../" itself; the raw target goes out through a request line of our own.
    auto request = HttpRequest::Get(server.BaseUrl() + c.path);
    httptest::Complete(*request);
    EXPECT_EQ(request->Response().status, c.status) << request->Response().error;
    EXPECT_EQ(request->Response().Text() == "secret", false);
  }
}

TEST_F(LoopbackServerTest, RefusingClosesThePortAndReopensTheSameOne) {
  testserver::LoopbackServer server;
  server.AddFile("/a", "A");
  server.Start();
  // No port was asked for, so the server's own choice is kept here to compare after reopening.
  int port = server.Port();
  ASSERT_GT(port, 0);

  server.SetRefusing(true);
  EXPECT_FALSE(server.IsRunning());
  auto refused = HttpRequest::Get(server.Url("/a"));
  httptest::Complete(*refused);
  EXPECT_FALSE(refused->Response().succeeded);

  server.SetRefusing(false);
  // Addresses given out earlier must work again, so the same number has to come back. The file /a
  // is still served without being added a second time.
  EXPECT_EQ(server.Port(), port);
  auto served = HttpRequest::Get(server.Url("/a"));
  httptest::Complete(*served);
  EXPECT_EQ(served->Response().Text(), "A");
}

TEST_F(LoopbackServerTest, RecordsRequestsAndAnswersFromHandlers) {
  testserver::LoopbackServer server({.postPath = "/events"});
  server.AddHandler("/api/login", [](const testserver::RecordedRequest& r) {
    return testserver::Reply{201, "{\"echo\":\"" + r.body + "\"}", "application/json"};
  });
  server.Start();
  auto login = HttpRequest::Post(server.Url("/api/login"), "me");
  auto missing = HttpRequest::Get(server.Url("/nothing"));
  httptest::Complete(*login);
  httptest::Complete(*missing);
  EXPECT_EQ(login->Response().status, 201);
  EXPECT_EQ(login->Response().Text(), "{\"echo\":\"me\"}");
  EXPECT_EQ(missing->Response().status, 404);
  EXPECT_EQ(server.RequestCount("/api/login"), 1u);
  // A request that finds nothing is recorded as well: /nothing gets 404 and still counts once.
  EXPECT_EQ(server.RequestCount("/nothing"), 1u);
  EXPECT_TRUE(server.PostedBodies().empty()) << "only the post path's bodies are collected";
  server.ClearRecords();
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(LoopbackServerTest, StopEndsADelayedAnswerAtOnce) {
  testserver::LoopbackServer server;
  server.AddFile("/slow", "x");
  server.Start();
  // Thirty seconds is far above the limit of 2 seconds checked below, so a Stop that waited for
  // the answer would fail the test.
  server.SetFault("/slow", {.delayMs = 30000});
  auto request = HttpRequest::Get(server.Url("/slow"));
  request->Send();
  // The recorded request shows that the server has it and is holding back the answer. Stopping any
  // earlier could miss the delay altogether.
  httptest::PumpUntil([&] { return server.RequestCount("/slow") == 1; });
  auto start = httptest::Clock::now();
  server.Stop();
  EXPECT_LT(std::chrono::duration<double>(httptest::Clock::now() - start).count(), 2.0);
  httptest::PumpUntil([&] { return request->IsDone(); });
  EXPECT_FALSE(request->Response().succeeded);
}

}  // namespace

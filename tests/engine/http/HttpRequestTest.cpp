// GET and POST against the loopback server: what the server receives and what the result holds.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/http/HttpRequest.h"
#include "tests/engine/http/HttpTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::HttpRequest;
using httptest::Complete;

// Runs single requests against a loopback server that serves a scratch folder and records what it
// receives. A test configures a request, sends it and pumps, mostly through Complete(), then
// checks the response on the client side and the recorded method, headers and body on the server
// side. Configuration has to come before Send(), and failures during a transfer are reported in
// the response, while misuse of the request object throws. The last two tests end a request in
// flight, by Abort() and by destruction.
class HttpRequestTest : public httptest::HttpTest {
 protected:
  void SetUp() override {
    // Must come first: it creates the scratch folder that the next lines write to and serve.
    HttpTest::SetUp();
    httptest::WriteFile(Scratch() / "www" / "Packages" / "data.bin", httptest::Pattern(100000));
    server_ = std::make_unique<testserver::LoopbackServer>(
        testserver::ServerOptions{.root = Scratch() / "www", .postPath = "/events"});
    server_->Start();
  }
  // A pointer, because the server's root is known only once SetUp() has the scratch path.
  std::unique_ptr<testserver::LoopbackServer> server_;
};

TEST_F(HttpRequestTest, GetDeliversTheFileAsBytesAndText) {
  auto request = HttpRequest::Get(server_->Url("/Packages/data.bin"));
  Complete(*request);
  const auto& r = request->Response();
  EXPECT_TRUE(r.succeeded);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(httptest::SameBytes(r.body, httptest::Pattern(100000)));
  // Asserted, not expected, because the next line indexes into the bytes.
  ASSERT_EQ(r.Bytes().size(), 100000u);
  EXPECT_EQ(r.Bytes()[7], static_cast<std::uint8_t>(r.body[7]));
  EXPECT_EQ(r.Text(), r.body);
  EXPECT_EQ(request->DownloadedBytes(), 100000u);
  // Signed, unlike the downloaded count: the value is -1 while the size is unknown.
  EXPECT_EQ(request->ExpectedBytes(), 100000);
}

TEST_F(HttpRequestTest, PostSendsTheRawBodyAndHeaders) {
  // The zero byte is added as a char because a literal converted to a string stops at its first
  // zero. The body is 17 + 1 + 6 = 24 bytes; code treating it as C text would send 17, and code
  // assuming UTF-8 would trip over 0xff.
  std::string body = std::string("{\"event\":\"start\"}") + '\0' + "\xff tail";
  auto request = HttpRequest::Post(server_->Url("/events"), body);
  request->SetHeader("Content-Type", "application/json;charset=utf-8");
  request->SetHeader("X-Trace", "a b  c");
  Complete(*request);
  EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
  EXPECT_EQ(request->Response().Text(), "ok");

  ASSERT_EQ(server_->PostedBodies(), std::vector<std::string>{body});
  auto seen = server_->Requests().back();
  EXPECT_EQ(seen.method, "POST");
  // Looked up in lower case although it was set as "Content-Type": the case of a header name must
  // not matter.
  EXPECT_EQ(seen.Header("content-type"), "application/json;charset=utf-8");
  EXPECT_EQ(seen.Header("X-Trace"), "a b  c");
  // An absent header reads as an empty string. With "Expect: 100-continue" a client would hold the
  // body back for an interim reply.
  EXPECT_EQ(seen.Header("Expect"), "");
}

TEST_F(HttpRequestTest, PostWithoutContentTypeIsLabelledAsBytes) {
  auto request = HttpRequest::Post(server_->Url("/events"), "");
  Complete(*request);
  EXPECT_TRUE(request->Response().succeeded);
  // Without an explicit type libcurl would label a POST as form data, so the client has to set
  // this one itself.
  EXPECT_EQ(server_->Requests().back().Header("Content-Type"), "application/octet-stream");
  // One posted body that is empty, which is not the same as no post at all.
  EXPECT_EQ(server_->PostedBodies(), std::vector<std::string>{""});
}

TEST_F(HttpRequestTest, PostsArriveInTheOrderSent) {
  for (int i = 0; i < 5; ++i) {
    auto request = HttpRequest::Post(server_->Url("/events"), "event " + std::to_string(i));
    // Each post is complete before the next is created, so this order does not cover posts in
    // flight together.
    Complete(*request);
  }
  EXPECT_EQ(server_->PostedBodies(),
            (std::vector<std::string>{"event 0", "event 1", "event 2", "event 3", "event 4"}));
}

TEST_F(HttpRequestTest, ErrorStatusFailsWithTheStatusLineAndKeepsTheBody) {
  auto request = HttpRequest::Get(server_->Url("/Packages/missing.bin"));
  Complete(*request);
  const auto& r = request->Response();
  EXPECT_FALSE(r.succeeded);
  EXPECT_EQ(r.status, 404);
  // The whole status line without its line ending, so callers can show it as the error text.
  EXPECT_EQ(r.error, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(r.Text(), "Not Found");
}

TEST_F(HttpRequestTest, HeadersThatWouldReshapeTheRequestAreRefused) {
  auto request = HttpRequest::Get(server_->Url("/"));
  EXPECT_THROW(request->SetHeader("X-A", "one\r\nX-Injected: two"), std::invalid_argument);
  EXPECT_THROW(request->SetHeader("X-A", "one\ntwo"), std::invalid_argument);
  // The length of 3 is needed: without it the value would end at the zero byte and be the valid
  // header value "a".
  EXPECT_THROW(request->SetHeader("X-A", std::string("a\0b", 3)), std::invalid_argument);
  // The name has stricter rules than the value: a space, a colon or an empty name is refused,
  // while spaces and tabs in a value pass.
  EXPECT_THROW(request->SetHeader("X A", "v"), std::invalid_argument);
  EXPECT_THROW(request->SetHeader("X-A:", "v"), std::invalid_argument);
  EXPECT_THROW(request->SetHeader("", "v"), std::invalid_argument);
  EXPECT_NO_THROW(request->SetHeader("X-Fine_1.2", "tab\tand spaces are fine"));
}

TEST_F(HttpRequestTest, ARequestIsConfiguredBeforeAndSentOnlyOnce) {
  auto request = HttpRequest::Get(server_->Url("/Packages/data.bin"));
  EXPECT_FALSE(request->IsSent());
  Complete(*request);
  EXPECT_TRUE(request->IsSent());
  // Being sent is permanent: these calls throw even though the transfer has already finished.
  EXPECT_THROW(request->Send(), std::logic_error);
  EXPECT_THROW(request->SetTimeout(3), std::logic_error);
  EXPECT_THROW(request->SetHeader("A", "b"), std::logic_error);
  EXPECT_THROW(request->SetOutputFile(Scratch() / "x"), std::logic_error);
  // The refused calls must leave the finished result as it was.
  EXPECT_TRUE(request->Response().succeeded);
}

TEST_F(HttpRequestTest, UnsupportedSchemesFailWithoutAnyTransfer) {
  auto request = HttpRequest::Get("ftp://127.0.0.1/file");
  // Send() must not throw here; the refusal arrives as an ordinary failed response.
  Complete(*request);
  EXPECT_FALSE(request->Response().succeeded);
  EXPECT_FALSE(request->Response().error.empty());
}

TEST_F(HttpRequestTest, AbortEndsARequestInFlightAtOnce) {
  server_->SetFault("/Packages/data.bin", {.delayMs = 5000});
  auto request = HttpRequest::Get(server_->Url("/Packages/data.bin"));
  request->Send();
  // Waits until the server has the request, so the abort hits a transfer held in its 5 s delay and
  // not one still connecting.
  httptest::PumpUntil([&] { return server_->RequestCount("/Packages/data.bin") == 1; });
  request->Abort();
  // Checked without another pump: Abort() itself completes the request.
  EXPECT_TRUE(request->IsDone());
  EXPECT_FALSE(request->Response().succeeded);
  EXPECT_EQ(request->Response().error, "Request aborted");
  EXPECT_EQ(engine::HttpClient::ActiveCount(), 0u);
  engine::HttpClient::Pump();  // nothing left that could touch the request
}

TEST_F(HttpRequestTest, DestroyingARequestInFlightAbortsIt) {
  server_->SetFault("/Packages/data.bin", {.delayMs = 5000});
  {
    auto request = HttpRequest::Get(server_->Url("/Packages/data.bin"));
    request->Send();
    engine::HttpClient::Pump();
    // Shows the request is still active when the block ends, so the zero below comes from its
    // destructor.
    EXPECT_EQ(engine::HttpClient::ActiveCount(), 1u);
  }
  EXPECT_EQ(engine::HttpClient::ActiveCount(), 0u);
  // The transfer must be fully detached by now, or this pump would reach the destroyed request.
  engine::HttpClient::Pump();
}

}  // namespace

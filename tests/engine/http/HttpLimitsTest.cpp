// What a hostile server can make the client do: bodies past their limit, redirects down to plain
// HTTP or to another host, floods of requests and of connections, a chunk handler that cannot keep up.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <new>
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
using testserver::Fault;

// Makes servers send oversized or endless bodies, dropped connections and redirects, and checks
// where the client stops and what error it gives. Body limits and chunk handling run against one
// loopback server, the flood of requests against a raw socket server that closes each connection
// after one answer, and the redirects between two plain servers and one with HTTPS. The requests
// carry a timeout, so a limit that did not act would show up as a timeout error and not as a test
// that hangs. Files and faults are set on a server before the request that meets them is
// completed.
class HttpLimitsTest : public httptest::HttpTest {
 protected:
  // The server runs before a test body starts; tests add files and faults to it while it is
  // running.
  void SetUp() override {
    HttpTest::SetUp();
    server_.AddFile("/small", std::string(100, 'x'));
    server_.Start();
  }
  std::unique_ptr<HttpRequest> Get(const std::string& path) {
    auto request = HttpRequest::Get(server_.Url(path));
    request->SetTimeout(20);
    return request;
  }
  testserver::LoopbackServer server_;
};

// The client's exact wording, with the limit in plain decimal: 64 gives "Response body exceeds 64
// bytes". The tests compare the whole text, so a change of wording in the client has to be made
// here too.
std::string TooLarge(std::uint64_t limit) {
  return "Response body exceeds " + std::to_string(limit) + " bytes";
}

TEST_F(HttpLimitsTest, ABodyPastItsLimitFailsTheRequestWhateverTheServerAnnounces) {
  struct Case {
    const char* name;
    Fault fault;
    std::uint64_t maxBody;  // 0: the default
    long status;
    // The bound the error must name: maxBody where one is set, otherwise one of the request's two
    // defaults, depending on whether the status is an error.
    std::uint64_t limit;
  };
  // /small holds 100 bytes, so a limit of 64 is passed without any fault. The 5 MiB and 64 MiB
  // bodies must stay larger than the defaults they are meant to break, so raising a default may
  // mean raising these.
  const std::vector<Case> cases = {
      {"announced length over a set limit", {}, 64, 200, 64},
      {"announced length over the default",
       {.bodyBytes = (5u << 20)},
       0,
       200,
       HttpRequest::kDefaultMaxBodyBytes},
      {"endless body, no length", {.endless = true}, 1 << 20, 200, 1 << 20},
      {"error status with a large body",
       {.status = 404, .bodyBytes = (64u << 20)},
       0,
       404,
       HttpRequest::kDefaultMaxErrorBodyBytes},
      {"error status with an endless body",
       {.status = 500, .endless = true},
       0,
       500,
       HttpRequest::kDefaultMaxErrorBodyBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetFault("/small", c.fault);
    auto request = Get("/small");
    if (c.maxBody != 0) request->SetMaxBodyBytes(c.maxBody);
    httptest::Complete(*request);
    const auto& response = request->Response();
    EXPECT_FALSE(response.succeeded);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.error, TooLarge(c.limit));
    // The error alone would not show how much was kept before the stop; the part left in the
    // response must respect the limit too.
    EXPECT_LE(response.body.size(), c.limit);
  }
  server_.ClearFaults();
  auto fits = Get("/small");
  // The file is exactly 100 bytes, so this pins the limit as inclusive: a body may reach it, and
  // only one more byte fails.
  fits->SetMaxBodyBytes(100);
  httptest::Complete(*fits);
  EXPECT_TRUE(fits->Response().succeeded) << fits->Response().error;
  EXPECT_EQ(fits->Response().body.size(), 100u);
}

TEST_F(HttpLimitsTest, AStreamedBodyIsUnlimitedUntilALimitIsSetAndThenLeavesNoFile) {
  // 6 MiB is more than the 5 MiB that break the default for a body held in memory, so success here
  // shows that this default does not apply to an output file.
  server_.SetFault("/big", {.bodyBytes = (6u << 20)});
  auto unlimited = Get("/big");
  unlimited->SetOutputFile(Scratch() / "big");
  httptest::Complete(*unlimited);
  EXPECT_TRUE(unlimited->Response().succeeded) << unlimited->Response().error;
  EXPECT_EQ(std::filesystem::file_size(Scratch() / "big"), 6u << 20);

  server_.SetFault("/endless", {.endless = true});
  auto limited = Get("/endless");
  limited->SetOutputFile(Scratch() / "endless");
  limited->SetMaxBodyBytes(1 << 20);
  httptest::Complete(*limited);
  EXPECT_EQ(limited->Response().error, TooLarge(1 << 20));
  // A body cut off at 1 MiB must not leave a partial file that could later be taken for a whole
  // one.
  EXPECT_FALSE(std::filesystem::exists(Scratch() / "endless"));
}

TEST_F(HttpLimitsTest, AnExceptionInACallbackEndsTheRequestInsteadOfTheProcess) {
  server_.AddFile("/body", httptest::Pattern(1u << 20));
  auto request = Get("/body");
  request->SetChunkHandler([](std::span<const std::uint8_t>) {});
  // The chunk handler does nothing, so the only throw comes from the backlog check. A bad_alloc
  // has to be reported with a fixed sentence, and Complete must still return.
  request->SetBacklogged([]() -> bool { throw std::bad_alloc(); });
  httptest::Complete(*request);
  EXPECT_FALSE(request->Response().succeeded);
  EXPECT_EQ(request->Response().error, "Out of memory for the response body");
}

TEST_F(HttpLimitsTest, ABackloggedChunkHandlerHoldsTheTransferUntilItCatchesUp) {
  const std::string body = httptest::Pattern(3u << 20);
  server_.AddFile("/body", body);
  // The handlers hold these by reference, so they are declared before the request and destroyed
  // after it. They are plain variables, which works only as long as the handlers run on the thread
  // that pumps.
  bool backlogged = false;
  bool chunkWhileBacklogged = false;
  std::string received;
  auto request = Get("/body");
  request->SetChunkHandler([&](std::span<const std::uint8_t> chunk) {
    if (backlogged) chunkWhileBacklogged = true;
    received.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    backlogged = true;  // every chunk fills it up again
  });
  request->SetBacklogged([&] { return backlogged; });
  request->Send();
  // Counts the checks that find the handler backlogged. The first chunk is left waiting at 1 and
  // drained at 2, so a value above 2 means that a later chunk filled the handler again and was
  // held as well.
  int held = 0;
  ASSERT_TRUE(httptest::PumpUntil([&] {
    // Drained every other frame: the transfer waits meanwhile.
    if (backlogged && ++held % 2 == 0) backlogged = false;
    return request->IsDone();
  }));
  EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
  EXPECT_FALSE(chunkWhileBacklogged);
  EXPECT_GT(held, 2);
  EXPECT_TRUE(httptest::SameBytes(received, body));
}

// Sockets the process holds open.
std::size_t OpenSockets() {
  std::size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    // readlink cuts a longer target and adds no terminator, so the view is built from n. Only the
    // prefix "socket:" matters, for which 64 bytes are plenty; entries that are not links, such as
    // "." and "..", give -1 and are skipped.
    char target[64] = {};
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)).starts_with("socket:")) ++count;
  }
  closedir(dir);
  return count;
}

// A server that answers each connection's first request as if it kept the connection open, then
// closes it: the client's idle connections end up half-closed, as with a server that drops idle
// keep-alive connections.
class DroppingServer {
 public:
  DroppingServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address leaves the port at 0, which asks the system for a free one, and
    // getsockname reads back which it chose. The queue of 512 is meant to hold the flood of 300
    // connections while Serve takes them one by one.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 512) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen");
    port_ = ntohs(address.sin_port);
    // Started last, once the listener is ready, since Serve uses it at once.
    thread_ = std::thread([this] { Serve(); });
  }
  ~DroppingServer() {
    // The shutdown makes a blocked accept4 fail, which ends Serve. The descriptor is closed only
    // after the join, so the thread cannot call accept4 on a number that has since been given to
    // another file.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void Serve() {
    for (;;) {
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the headers, which may take several reads. A peer
      // that closes early also leaves the loop, and the send that follows uses MSG_NOSIGNAL so
      // that a lost connection does not kill the process with SIGPIPE.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
      (void)!send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(connection);
    }
  }
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(HttpLimitsTest, AFloodOfRequestsAllCompleteWhileIdleConnectionsStayFew) {
  DroppingServer dropping;
  // Counted after the server is up, so its listening socket is part of the baseline and not
  // charged to the client.
  const std::size_t before = OpenSockets();
  std::vector<std::unique_ptr<HttpRequest>> requests;
  for (int i = 0; i < 300; ++i) {
    requests.push_back(HttpRequest::Get(dropping.Url()));
    requests.back()->SetTimeout(20);
  }
  for (auto& r : requests) r->Send();
  // Requests that still wait for a connection count as active, so all 300 show up before the first
  // pump.
  EXPECT_EQ(HttpClient::ActiveCount(), requests.size());
  // Requests still waiting for their turn can be aborted and destroyed like any other.
  requests.back()->Abort();
  requests.pop_back();
  ASSERT_TRUE(httptest::PumpUntil([&] { return HttpClient::ActiveCount() == 0; }));
  for (auto& r : requests) {
    ASSERT_TRUE(r->Response().succeeded) << r->Response().error;
    ASSERT_EQ(r->Response().Text(), "ok");
  }
  // The client keeps a few idle connections (16), not one for each request it made; curl's own
  // wake-up and resolver socket pairs come on top.
  EXPECT_LE(OpenSockets(), before + 16 + 4);
}

// /target exists on all three servers, so a redirect followed by mistake would land there and be
// counted, instead of ending in a 404 that could pass for a refusal.
class HttpRedirectTest : public httptest::HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    plain_.AddHandler("/target",
                      [](const testserver::RecordedRequest&) { return testserver::Reply{.body = "landed"}; });
    plain_.Start();
    other_.AddHandler(
        "/target", [](const testserver::RecordedRequest&) { return testserver::Reply{.body = "elsewhere"}; });
    other_.Start();
    secure_.AddFile("/target", "landed securely");
    secure_.Start();
    // The client has to be given the test server's own certificate, or the HTTPS requests would
    // fail before any redirect was seen.
    HttpClient::SetCaBundle(secure_.CertificateFile().string());
  }
  static std::unique_ptr<HttpRequest> Make(bool post, const std::string& url) {
    auto request = post ? HttpRequest::Post(url, "secret body") : HttpRequest::Get(url);
    request->SetTimeout(10);
    return request;
  }
  testserver::LoopbackServer plain_;
  testserver::LoopbackServer other_;
  testserver::LoopbackServer secure_{testserver::ServerOptions{.https = true}};
};

TEST_F(HttpRedirectTest, HttpsIsNeverFollowedDownToPlainHttp) {
  secure_.SetFault("/file", {.redirectTo = plain_.Url("/target")});
  auto request = Make(false, secure_.Url("/file"));
  httptest::Complete(*request);
  EXPECT_FALSE(request->Response().succeeded);
  // A failed request could have other causes; a count of zero shows that the redirect was not
  // followed.
  EXPECT_EQ(plain_.RequestCount("/target"), 0u);

  // A relative target resolves against the HTTPS address and so stays on HTTPS: the refusal above
  // is about the step down to plain HTTP, not about redirects as such.
  secure_.SetFault("/same", {.redirectTo = "/target"});
  auto secure = Make(false, secure_.Url("/same"));
  httptest::Complete(*secure);
  EXPECT_EQ(secure->Response().Text(), "landed securely") << secure->Response().error;
}

TEST_F(HttpRedirectTest, HeadersAndBodiesStayWithTheirHost) {
  struct Case {
    const char* name;
    bool post;
    bool header;
    bool toOtherHost;
    // False exactly when the target is another host and the request carries a body or a header of
    // its own.
    bool followed;
  };
  const std::vector<Case> cases = {
      {"plain GET to another host", false, false, true, true},
      {"GET with a header to another host", false, true, true, false},
      {"POST to another host", true, false, true, false},
      {"GET with a header on its own host", false, true, false, true},
      {"POST on its own host", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both servers live through all the cases and the counts below are exact, so what earlier
    // cases recorded must go first.
    plain_.ClearRecords();
    other_.ClearRecords();
    testserver::LoopbackServer& to = c.toOtherHost ? other_ : plain_;
    // 307 keeps the method and body across the redirect, so a POST that is followed must arrive
    // with its body; after a 302 clients commonly switch to GET.
    plain_.SetFault("/moved", {.redirectTo = to.Url("/target"), .redirectStatus = 307});
    auto request = Make(c.post, plain_.Url("/moved"));
    if (c.header) request->SetHeader("X-Token", "t0ken");
    httptest::Complete(*request);
    EXPECT_EQ(request->Response().succeeded, c.followed) << request->Response().error;
    EXPECT_EQ(to.RequestCount("/target"), c.followed ? 1u : 0u);
    if (!c.followed) {
      EXPECT_NE(request->Response().error.find("Redirect to another host refused"), std::string::npos)
          << request->Response().error;
    } else {
      // The last record is the one for /target even when both paths are on the same server, since
      // /moved was asked for first.
      const testserver::RecordedRequest arrived = to.Requests().back();
      EXPECT_EQ(arrived.Header("X-Token"), c.header ? "t0ken" : "");
      EXPECT_EQ(arrived.body, c.post ? "secret body" : "");
    }
  }
}

}  // namespace

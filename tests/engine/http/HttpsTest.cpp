// HTTPS verifies the server: a generated certificate is trusted only through the CA bundle setting.
#include <gtest/gtest.h>

#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "tests/engine/http/HttpTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;

// Runs a loopback HTTPS server for each test, with its certificate kept in the scratch folder, and
// checks which CA bundle settings let a client request through. The fixture starts the server but
// leaves the client's bundle alone, so a test chooses the bundle itself. That setting belongs to
// HttpClient, not to a single request, so its order relative to Send decides the outcome.
class HttpsTest : public httptest::HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    server_ = std::make_unique<testserver::LoopbackServer>(
        testserver::ServerOptions{.https = true, .certificateFile = Scratch() / "server.pem"});
    server_->AddFile("/health-check", "ok");
    server_->Start();
  }
  std::unique_ptr<testserver::LoopbackServer> server_;
};

TEST_F(HttpsTest, TrustedThroughTheGeneratedCertificateByAddressAndByName) {
  ASSERT_EQ(server_->CertificateFile(), Scratch() / "server.pem");
  HttpClient::SetCaBundle(server_->CertificateFile().string());
  // Both hosts reach the same server, so its one certificate has to be valid for the IP address as
  // well as for the name.
  for (std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    auto request =
        HttpRequest::Get("https://" + host + ":" + std::to_string(server_->Port()) + "/health-check");
    request->SetTimeout(5);
    httptest::Complete(*request);
    EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
    EXPECT_EQ(request->Response().Text(), "ok");
  }
}

TEST_F(HttpsTest, RefusedWhenTheCertificateIsNotTrusted) {
  // No request goes to this second server; it only supplies a certificate that does not match the
  // first one.
  testserver::LoopbackServer other({.https = true, .certificateFile = Scratch() / "other.pem"});
  other.Start();
  struct Case {
    const char* name;
    std::string bundle;
  };
  for (const Case& c :
       {Case{"system store", ""}, Case{"another server's certificate", other.CertificateFile()}}) {
    SCOPED_TRACE(c.name);
    HttpClient::SetCaBundle(c.bundle);
    auto request = HttpRequest::Get(server_->Url("/health-check"));
    request->SetTimeout(5);
    httptest::Complete(*request);
    EXPECT_FALSE(request->Response().succeeded);
    // Status 0 and an empty body show that the request ended before any HTTP answer was taken in.
    EXPECT_EQ(request->Response().status, 0);
    EXPECT_NE(request->Response().error.find("certificate"), std::string::npos) << request->Response().error;
    EXPECT_EQ(request->Response().body, "");
  }
}

TEST_F(HttpsTest, TheBundleAppliesToRequestsSentAfterItIsSet) {
  auto before = HttpRequest::Get(server_->Url("/health-check"));
  // Sent before the bundle changes and not pumped in between, so it has to keep the setting it was
  // sent under.
  before->Send();
  HttpClient::SetCaBundle(server_->CertificateFile().string());
  auto after = HttpRequest::Get(server_->Url("/health-check"));
  after->Send();
  httptest::PumpUntil([&] { return before->IsDone() && after->IsDone(); });
  EXPECT_FALSE(before->Response().succeeded);
  EXPECT_TRUE(after->Response().succeeded) << after->Response().error;
}

}  // namespace

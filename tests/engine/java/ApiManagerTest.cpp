// The backend requests of the stand-in ApiManager: signed posts over HTTPS to a local service,
// replies to "FennickMobileServices", the sign-in ids carried by later requests, and failures.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

#include "tests/engine/java/StandInSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {
using engine::java::JavaClass;
using engine::java::Player;
using engine::java::testing::RecordingReceiver;
using engine::java::testing::StandInTest;

// Calls the Java ApiManager by name while a loopback HTTPS server plays the backend. The server's
// handlers recompute the signature of a posted body and answer with code 4003 if it differs, so a
// signing mistake shows up as missing reply data. Replies come back as messages to a named engine
// object, whose receiver records them in order. The ApiManager tests call UseService first, then
// the Java methods, then AwaitSent and an engine step before reading the receiver. The analytics
// test uses a second server and counts finished events instead.
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

// The signature the service expects: MD5 of the sorted values and the secret joined by "&".
std::string ExpectedSign(const nlohmann::json& body) {
  std::vector<std::string> items;
  // Only values are signed, without their keys. A string goes in bare, since dump would put quotes
  // round it; a number goes in as its JSON text.
  for (const auto& [key, value] : body.items())
    if (key != "sign") items.push_back(value.is_string() ? value.get<std::string>() : value.dump());
  items.push_back(kSecret);
  // The secret is sorted in with the values and lands wherever its text falls: values b and 0 with
  // a secret of 5 join as 0&5&b.
  std::sort(items.begin(), items.end());
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? "&" : "") + items[i];
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(joined.data(), joined.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  // Room for two hex digits and the closing null. The 16 bytes of an MD5 digest give 32 upper-case
  // characters.
  char buf[3];
  for (unsigned int i = 0; i < size; ++i) std::snprintf(buf, sizeof buf, "%02X", digest[i]), hex += buf;
  return hex;
}

class ApiManagerTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    api = JavaClass::Find("com.velmora.api.ApiManager");
    server = std::make_unique<testserver::LoopbackServer>(
        testserver::ServerOptions{.https = true, .certificateFile = DataFolder() / "server.pem"});
    // Wraps a fixed reply in the signature check. The inner lambda copies the reply because the
    // server keeps the handler after SetUp has returned.
    auto answer = [](std::string reply) {
      return [reply](const testserver::RecordedRequest& r) {
        auto body = nlohmann::json::parse(r.body);
        // A wrong signature still gets HTTP status 200; just the code inside the body tells the
        // two answers apart.
        if (body["sign"] != ExpectedSign(body))
          return testserver::Reply{200, R"({"code":4003})", "application/json"};
        return testserver::Reply{200, reply, "application/json"};
      };
    };
    server->AddHandler("/api/User/Login", answer(R"({"code":200,"data":{"userid":"u-9","tokenid":"t-9"}})"));
    server->AddHandler("/api/User/Heartbeat", answer(R"({"code":200,"data":"beat"})"));
    server->Start();
    receiver = engine::Object::Create("FennickMobileServices")->AddComponent<RecordingReceiver>();
    // ConfigSync has no handler on the server, as the one test that calls it makes the server
    // refuse connections.
    receiver->Listen({"UserLogin", "LoginStatus", "UserHeartbeat", "ConfigSync"});
  }
  // Points the SDK at the local service, which must already be running so that its address is
  // known. emplace leaves an existing key alone, so a caller's own value wins over the defaults
  // here. The settings are in place before initApi passes on the game id and the secret.
  void UseService(std::map<std::string, std::string> more = {}) {
    more.emplace("api.baseUrl", server->BaseUrl());
    more.emplace("tls.caFile", server->CertificateFile().string());
    Configure(more);
    JavaClass::Find("com.velmora.core.VelmoraSdk")
        .CallStatic("initApi", "game-1", kSecret, Player::CurrentActivity());
  }
  std::unique_ptr<testserver::LoopbackServer> server;
  RecordingReceiver* receiver = nullptr;
  JavaClass api;
};

TEST_F(ApiManagerTest, ASignedSignInReachesTheServiceAndItsIdsTravelWithLaterRequests) {
  UseService();
  api.CallStatic("userLogin", "mark-1", 0, "", "");
  // One sign-in gives two messages but a single HTTP request, which is why three messages stand
  // against two recorded requests below.
  AwaitSent(2);  // UserLogin, LoginStatus
  api.CallStatic("userHeartbeat");
  // The number is a running total: two from the sign-in and one from the heartbeat.
  AwaitSent(3);
  engine::Engine::Step();
  ASSERT_EQ(receiver->Methods(), (std::vector<std::string>{"UserLogin", "LoginStatus", "UserHeartbeat"}));
  EXPECT_EQ(nlohmann::json::parse(receiver->got[0].second)["data"]["userid"], "u-9");
  EXPECT_EQ(nlohmann::json::parse(receiver->got[2].second)["data"], "beat");

  auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json;charset=utf-8");
  // ordered_json keeps the keys as they stand in the body; the plain json type would sort them and
  // hide the order compared below.
  auto login = nlohmann::ordered_json::parse(requests[0].body);
  std::vector<std::string> keys;
  for (const auto& [k, v] : login.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"markid", "type", "name", "icon", "nonce", "timestamp", "gameid",
                                            "sign"}));
  EXPECT_EQ(login["gameid"], "game-1");
  EXPECT_LE(login["nonce"].get<std::string>().size(), 8u);
  auto beat = nlohmann::json::parse(requests[1].body);
  // userHeartbeat was given no ids, so these come from the sign-in reply. The reply calls the
  // second one tokenid, while the request carries it as token.
  EXPECT_EQ(beat["userid"], "u-9");
  EXPECT_EQ(beat["token"], "t-9");
  // The secret takes part in the hash only and must not travel in the body.
  EXPECT_EQ(std::string(requests[0].body).find(kSecret), std::string::npos);
}

TEST_F(ApiManagerTest, FailuresAnswerWithCodeMinusOneAndADroppedReplyNeverComes) {
  UseService({{"reply.drop", "UserHeartbeat"}});
  api.CallStatic("userHeartbeat");  // dropped: never sent
  // The port closes after UseService has taken the address, so configSync meets a failed
  // connection and not a missing setting.
  server->SetRefusing(true);
  api.CallStatic("configSync", "1.0", 3);
  AwaitSent(1);
  engine::Engine::Step();
  ASSERT_EQ(receiver->Methods(), (std::vector<std::string>{"ConfigSync"}));
  EXPECT_EQ(nlohmann::json::parse(receiver->got[0].second)["code"], -1);
  EXPECT_EQ(server->RequestCount("/api/User/Heartbeat"), 0u);

  // A null mark id throws straight out of the call, unlike a network failure, which arrives later
  // as a message.
  EXPECT_THROW(api.CallStatic("userLogin", std::nullopt, 0, "", ""), engine::java::JavaException);
}

TEST_F(ApiManagerTest, ReportsAndAttributionEventsArePostedToTheAnalyticsServer) {
  testserver::LoopbackServer analytics(
      {.https = true, .certificateFile = DataFolder() / "analytics.pem", .postPath = "/events"});
  analytics.Start();
  Configure(
      {{"analytics.url", analytics.Url("/events")}, {"tls.caFile", analytics.CertificateFile().string()}});
  auto events = JavaClass::Find("org.wrenfel.standin.Events");
  // The counter may already stand above zero, so the wait below is for two more than this value,
  // one for each event.
  int before = events.CallStatic<int>("finished");
  JavaClass::Find("com.velmora.statistics.StatisticsManager").CallStatic("startLevel", "1-1");
  JavaClass::Find("com.zvk.appsflyer.AppsflyerService")
      .CallStatic("Purchase", Player::CurrentActivity(), 1.99, "USD", "gem_pack");
  ASSERT_TRUE(events.CallStatic<bool>("awaitFinished", before + 2, std::int64_t{60000}));
  auto bodies = analytics.PostedBodies();
  ASSERT_EQ(bodies.size(), 2u);
  // The two posts may arrive in either order. Sorting their texts fixes it: the attribution body
  // comes first and the level report second.
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(nlohmann::json::parse(bodies[0])["source"], "attribution");
  EXPECT_EQ(nlohmann::json::parse(bodies[0])["revenue"], 1.99);
  EXPECT_EQ(nlohmann::json::parse(bodies[1])["args"], nlohmann::json::parse(R"(["1-1"])"));
}

}  // namespace

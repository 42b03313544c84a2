// The facade's account client against a local server whose replies a test sets: the requests it
// writes, the ids it keeps, and what it does without a host.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "accountservice/AccountProtocol.h"
#include "accountservice/SdkVelmoraServices.h"
#include "engine/core/Object.h"
#include "tests/accountservice/AccountTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using accounttest::Answer;
using Sdk::AccountProtocol;

// Checks how the account client signs in, using canned replies from a loopback server. The fixture
// points the client singleton at that server, a test attaches a host through Init, Reply sets the
// body for a path, and Login runs frames until the callback has filled an Answer. The ids the
// client holds are read through its testing accessors, so a failed sign-in can be compared with
// what an earlier one left behind.
struct Host : engine::Component {};

class SdkVelmoraServicesTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::HttpClient::ResetForTests();
    server_.Start();
    // The server must be running by now, because its base URL goes into the reset. The client is a
    // singleton, so without the reset a host from one test would still be there in the next.
    Sdk::VelmoraServices::ResetForTesting(server_.BaseUrl());
    host_ = engine::Object::Create("host")->AddComponent<Host>();
  }
  void TearDown() override {
    engine::HttpClient::ResetForTests();
    // The clock override is static and would outlive the test, even one that a fatal assertion
    // ended early.
    AccountProtocol::SetClockForTesting({});
    EngineTest::TearDown();
  }
  void Reply(const std::string& path, std::string body) {
    // The handler runs after Reply has returned, so it holds its own copy of the body.
    server_.AddHandler(path, [body](const testserver::RecordedRequest&) {
      return testserver::Reply{200, body, "application/json"};
    });
  }
  Answer Login(const std::string& markid) {
    Answer answer;
    Sdk::VelmoraServices::Instance().Login(markid, 0, "", "", answer.Callback());
    // The callback writes through a pointer to the local answer, so frames run here until it was
    // called.
    EXPECT_TRUE(StepUntil([&] { return answer.calls > 0; }));
    return answer;
  }
  testserver::LoopbackServer server_;
  Host* host_ = nullptr;
};

TEST_F(SdkVelmoraServicesTest, WithoutAHostARequestThrowsAndSendsNothing) {
  EXPECT_FALSE(Sdk::VelmoraServices::Instance().HasHost());
  EXPECT_THROW(Sdk::VelmoraServices::Instance().Login("m", 0, "", "", nullptr), std::logic_error);
  EXPECT_EQ(server_.Requests().size(), 0u);
}

TEST_F(SdkVelmoraServicesTest, ASignInWithoutItsIdsKeepsTheEarlierOnesAndFails) {
  auto& client = Sdk::VelmoraServices::Instance();
  client.Init(host_, accounttest::kGameId, accounttest::kGameKey);
  client.Init(host_, "other", "ffffffffffffffffffffffffffffffff");  // ignored while the host lives
  using namespace std::chrono;
  // The clock reads 4102444801.5 seconds, which is beyond a signed 32-bit integer and has a
  // fraction to drop.
  AccountProtocol::SetClockForTesting(
      [] { return system_clock::time_point(milliseconds(int64_t{4102444800} * 1000 + 1500)); });
  Reply("/api/User/Login", R"({"code":200,"data":{"userid":"u1","tokenid":"abcd-ef12"}})");
  Answer first = Login("m1");
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(first.text, "u1") << "the user id, not the body";
  auto body = nlohmann::ordered_json::parse(server_.Requests().back().body);
  std::vector<std::string> names;
  for (const auto& [name, value] : body.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"markid", "type", "name", "icon", "nonce", "timestamp", "gameid",
                                             "sign"}));
  EXPECT_EQ(body["timestamp"], int64_t{4102444801}) << "64 bits, the fraction dropped";
  EXPECT_EQ(body["gameid"], accounttest::kGameId);

  // The replies lack the token, the user id and the whole data object in turn, though all three
  // carry code 200.
  for (const char* reply : {R"({"code":200,"data":{"userid":"u2"}})",
                            R"({"code":200,"data":{"tokenid":"x"}})", R"({"code":200})"}) {
    Reply("/api/User/Login", reply);
    Answer later = Login("m2");
    EXPECT_EQ(later.code, 2) << reply;
    EXPECT_EQ(later.text, "登录回复缺少tokenid或userid");
    EXPECT_EQ(client.UserIdForTesting(), "u1");
    EXPECT_EQ(client.TokenIdForTesting(), "abcd-ef12");
  }
  // The expected text is the token's first four characters, then 0123 as the game key starts; the
  // ignored Init's key has no such digits.
  EXPECT_EQ(client.GetDescryptKey(), "abcd0123");
}

}  // namespace

// The editor client and the transport task against the project's loopback server switched into
// the ways a service fails: each failure reaches the callback once, as (2, message).
#include <gtest/gtest.h>

#include <fstream>

#include "accountservice/AccountProtocol.h"
#include "accountservice/VelmoraServices.h"
#include "engine/core/Object.h"
#include "engine/crypto/DesCbc.h"
#include "tests/accountservice/AccountTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using accounttest::Answer;
using Sdk::AccountProtocol;

// Builds the data field as the service sends it: DES-CBC with the protocol's vector, then base64.
// The key must have the eight bytes DES needs, because Value() is taken without a check.
std::string Encrypted(const std::string& plain, const std::string& key) {
  return engine::Base64Encode(engine::DesCbcEncrypt(plain, key, AccountProtocol::InitVector()).Value());
}

class AccountFaultTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    server_.Start();
    // The stream is a temporary, closed at the end of this statement, so the settings are
    // completely on disk before the client is reset below.
    std::ofstream(ResourcesFolder() / "AdManagerSettings.json") << nlohmann::json{
        {"AndroidGameId", accounttest::kGameId},
        {"AndroidGameSecret", accounttest::kGameKey}}.dump();
    VelmoraServices::ResetForTesting(server_.BaseUrl(), server_.BaseUrl());
  }
  // The body is captured by value because the handler answers requests long after this call has
  // returned.
  void Reply(const std::string& path, std::string body) {
    server_.AddHandler(path, [body](const testserver::RecordedRequest&) {
      return testserver::Reply{200, body, "application/json"};
    });
  }
  // Steps until the callback arrives, then two frames more, so that a second call for the same
  // request would be counted and fail the check.
  Answer Run(const std::function<void(VelmoraServices::Callback)>& request) {
    Answer answer;
    request(answer.Callback());
    EXPECT_TRUE(StepUntil([&] { return answer.calls > 0; }));
    engine::Engine::Step(2);
    EXPECT_EQ(answer.calls, 1);
    return answer;
  }
  testserver::LoopbackServer server_;
};

TEST_F(AccountFaultTest, TransportAndReplyFaultsAnswerTwoWithTheirMessage) {
  const auto config = [](VelmoraServices::Callback cb) { VelmoraServices::ServerConfig(std::move(cb)); };
  const std::string path = VelmoraServices::ConfigSync;
  // Without a token the message key is the first eight characters of the game key.
  const std::string key8 = std::string(accounttest::kGameKey).substr(0, 8);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string message;  // a fragment of it
  };
  // An empty body counts as code 0 and so gets the text for unknown codes. A code sent as digits
  // in a string is still understood. With code 200, a missing data field and a null one give the
  // same message. The expected text is a fragment because the HTTP error has more around the 503.
  const Case cases[] = {
      {"error status", [&] { server_.SetFault(path, {.status = 503}); }, "503"},
      {"no body", [&] { Reply(path, ""); }, "其他"},
      {"not JSON", [&] { Reply(path, "<html>maintenance</html>"); }, "回复不是JSON对象"},
      {"code as text", [&] { Reply(path, R"({"code":"4009"})"); }, "服务器维护中"},
      {"unknown code", [&] { Reply(path, R"({"code":4321})"); }, "其他"},
      {"code -1", [&] { Reply(path, R"({"code":-1,"data":"x"})"); }, "其他"},
      {"no code", [&] { Reply(path, R"({"data":"x"})"); }, "回复没有整数code"},
      {"no data", [&] { Reply(path, R"({"code":200})"); }, VelmoraServices::kNoData},
      {"data not text", [&] { Reply(path, R"({"code":200,"data":null})"); }, VelmoraServices::kNoData},
  };
  for (const auto& c : cases) {
    // The fault set by the first case would otherwise go on answering 503 for the same path and
    // hide the replies that follow.
    server_.ClearFaults();
    c.arrange();
    Answer answer = Run(config);
    EXPECT_EQ(answer.code, 2) << c.name;
    EXPECT_NE(answer.text.find(c.message), std::string::npos) << c.name << ": " << answer.text;
  }
  // Data that cannot be decrypted goes on unchanged, after the decryption's error line.
  server_.ClearFaults();
  // The first text fails at base64. The second is well-formed cipher text made with another
  // eight-byte key, so it fails in the decryption itself. Both still answer 1 and hand over the
  // text as received.
  for (const std::string& data : {std::string("%%not base64%%"), Encrypted("{}", "wrongkey")}) {
    Reply(path, nlohmann::json{{"code", 200}, {"data", data}}.dump());
    engine::testing::ConsoleCapture console;
    Answer answer = Run(config);
    EXPECT_EQ(answer.code, 1);
    EXPECT_EQ(answer.text, data);
    EXPECT_EQ(console.Count(engine::LogType::Error, "DES解密字符串错误 : "), 1u);
  }
  // Code 2000 is a success like 200, and its data is decrypted in the same way.
  Reply(path, nlohmann::json{{"code", 2000}, {"data", Encrypted("{\"a\":1}", key8)}}.dump());
  EXPECT_EQ(Run(config).text, "{\"a\":1}");
}

TEST_F(AccountFaultTest, ARefusedConnectionAnswersTwoAndUploadScoreFalse) {
  server_.SetRefusing(true);
  Answer answer = Run([](VelmoraServices::Callback cb) { VelmoraServices::_userHeartbeat(std::move(cb)); });
  EXPECT_EQ(answer.code, 2);
  EXPECT_FALSE(answer.text.empty());
  int calls = 0;
  // Starts as true so that the false checked below can only have come from the callback.
  bool result = true;
  VelmoraServices::UploadScore("r", 5, "", [&](bool ok) {
    ++calls;
    result = ok;
  });
  ASSERT_TRUE(StepUntil([&] { return calls > 0; }));
  EXPECT_FALSE(result);
  EXPECT_EQ(calls, 1);
}

TEST_F(AccountFaultTest, SignInAndArchiveRepliesWithoutWhatTheyNeedAnswerTwo) {
  // The reply has a user id but no tokenid. Sign-in must then store neither, which the empty user
  // id below confirms.
  Reply(VelmoraServices::UserLogin, R"({"code":200,"data":{"userid":"u1"}})");
  Answer login =
      Run([](VelmoraServices::Callback cb) { VelmoraServices::Login("m", 1, "", "", std::move(cb)); });
  EXPECT_EQ(login.code, 2);
  EXPECT_EQ(login.text, VelmoraServices::kLoginWithoutIds);
  EXPECT_EQ(VelmoraServices::UserIdForTesting(), "") << "the ids stay as they were";

  // Before a sign-in the user key cannot be built.
  Reply(VelmoraServices::UserSync, R"({"code":200,"data":"AAAAAAAAAAA="})");
  Answer early =
      Run([](VelmoraServices::Callback cb) { VelmoraServices::CommitArchive("a", 1, std::move(cb)); });
  EXPECT_EQ(early.code, 2);
  EXPECT_NE(early.text.find("token"), std::string::npos) << early.text;

  Reply(VelmoraServices::UserLogin, R"({"code":200,"data":{"userid":"u1","tokenid":"abcd-ef12-3456"}})");
  login = Run([](VelmoraServices::Callback cb) { VelmoraServices::Login("m", 1, "", "", std::move(cb)); });
  ASSERT_EQ(login.code, 1);
  EXPECT_EQ(login.text, "u1");
  // The token's dashes are dropped and its first four characters, "abcd", are joined to the first
  // four of the game key. This matches the tokenid in the sign-in reply above, and changing one
  // means changing the other.
  const std::string userKey = "abcd0123";
  struct Case {
    std::string plain;
    int code;
    std::string text;
    int version;
  };
  // The data decrypts in all five rows, so what is tested is the plain text inside. It must be a
  // JSON object with an Archive. The version may be a string: "12" gives 12, while "x1" gives 0
  // and does not stop the archive from being delivered. As that row follows the 12, it also shows
  // the old version being replaced.
  const Case cases[] = {
      {"not json", 2, VelmoraServices::kArchiveNotObject, 0},
      {"[1,2]", 2, VelmoraServices::kArchiveNotObject, 0},
      {R"({"Archiveversion":3})", 2, VelmoraServices::kNoData, 0},
      {R"({"Archiveversion":"12","Archive":"saved"})", 1, "saved", 12},
      {R"({"Archiveversion":"x1","Archive":"saved2"})", 1, "saved2", 0},
  };
  for (const auto& c : cases) {
    Reply(VelmoraServices::UserSync,
          nlohmann::json{{"code", 200}, {"data", Encrypted(c.plain, userKey)}}.dump());
    Answer answer =
        Run([](VelmoraServices::Callback cb) { VelmoraServices::CommitArchive("a", 1, std::move(cb)); });
    EXPECT_EQ(answer.code, c.code) << c.plain;
    EXPECT_EQ(answer.text, c.text) << c.plain;
    // The version is compared for successful replies alone; the failing rows have no version to
    // expect.
    if (c.code == 1) {
      EXPECT_EQ(VelmoraServices::ArchiveVersionForTesting(), c.version) << c.plain;
    }
  }
}

// Tasks are started on a component, and this empty one serves as their owner.
class Host : public engine::Component {};

TEST_F(AccountFaultTest, ThePostTaskSendsItsHeaderAndReleasesItsRequestOnce) {
  Host* host = engine::Object::Create("host")->AddComponent<Host>();
  server_.AddFile("/slow", "{}");
  // Finished normally: the header went out, the request is gone after the completion.
  int finished = 0;
  host->StartTask(AccountProtocol::HttpPostHelper(
      server_.Url("/api/x"), "{\"a\":1}",
      [&](const engine::HttpResponse&) {
        ++finished;
        // The request is still counted while the completion runs, so the response can be read
        // there; it drops to 0 after the completion has returned.
        EXPECT_EQ(AccountProtocol::LiveRequestCount(), 1);
      },
      -1));
  ASSERT_TRUE(StepUntil([&] { return finished == 1; }));
  EXPECT_EQ(AccountProtocol::LiveRequestCount(), 0);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json;charset=utf-8");
  EXPECT_EQ(requests[0].body, "{\"a\":1}");

  // A completion that throws ends the task, and the request is still released.
  engine::testing::ConsoleCapture console;
  // The exception must not leave the engine's step. It ends the task as failed and is logged, and
  // the live count shows that the release does not depend on the completion returning normally.
  auto failing = host->StartTask(AccountProtocol::HttpPostHelper(
      server_.Url("/api/x"), "{}",
      [](const engine::HttpResponse&) { throw std::runtime_error("callback failed"); }, -1));
  ASSERT_TRUE(StepUntil([&] { return failing.Done(); }));
  EXPECT_TRUE(failing.Failed());
  EXPECT_EQ(AccountProtocol::LiveRequestCount(), 0);
  EXPECT_GE(console.Count(engine::LogType::Exception, "callback failed"), 1u);

  // Stopped while in flight: the transfer is aborted, the request released, no completion.
  server_.SetFault("/api/slow", {.delayMs = 20000});
  bool called = false;
  auto stopped = host->StartTask(AccountProtocol::HttpPostHelper(
      server_.Url("/api/slow"), "{}", [&](const engine::HttpResponse&) { called = true; }, -1));
  // Waiting until the server has seen the request makes sure that Stop hits a transfer in flight
  // and not one still to be sent.
  ASSERT_TRUE(StepUntil([&] { return server_.RequestCount("/api/slow") == 1; }));
  EXPECT_EQ(AccountProtocol::LiveRequestCount(), 1);
  stopped.Stop();
  // No frame is stepped between Stop and these two checks, so the release and the abort must
  // happen inside Stop.
  EXPECT_EQ(AccountProtocol::LiveRequestCount(), 0);
  EXPECT_EQ(engine::HttpClient::ActiveCount(), 0u);
  // Gives a completion that was wrongly left queued the chance to run before the flag is checked.
  engine::Engine::Step(2);
  EXPECT_FALSE(called);

  // A time-out of its own ends the wait with the client's error.
  std::string message;
  host->StartTask(AccountProtocol::HttpPostHelper(
      server_.Url("/api/slow"), "{}",
      [&](const engine::HttpResponse& r) { message = AccountProtocol::CheckError(r); }, 1));
  ASSERT_TRUE(StepUntil([&] { return !message.empty(); }));
  // The fragment leaves out the first letter so that "Timed out" and "timed out" both match.
  EXPECT_NE(message.find("imed out"), std::string::npos) << message;
}

}  // namespace

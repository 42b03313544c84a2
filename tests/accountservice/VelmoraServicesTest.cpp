// The editor services client against the reference account service: what the service received,
// in which order, that it accepted the signatures, and what the callbacks got.
#include <gtest/gtest.h>

#include <fstream>

#include "accountservice/AccountProtocol.h"
#include "accountservice/VelmoraServices.h"
#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/crypto/DesCbc.h"
#include "tests/accountservice/AccountTestSupport.h"
#include "tests/tools/accountserver/Browser.h"

namespace {

using accounttest::Answer;
using Names = std::vector<std::string>;

// Runs the static services client end to end against the in-process reference service. SetUp
// starts the service, accepts its certificate, writes the settings and then resets the client to
// the service's URL. A test issues a call, steps frames until its Answer is filled, and checks
// both ends: the code and text the callback got, and the path, member names and values the service
// recorded. Requests that carry a user id and token depend on an earlier SignIn, and the member
// lists built by With are compared in exact order.
const Names kEnvelope = {"nonce", "timestamp", "gameid", "sign"};
// Takes the first list by value and appends the tail to that copy. With({"channel"}) gives
// channel, nonce, timestamp, gameid, sign; for the signed-in requests kBase comes first and the
// tail holds the request's own members and the signature.
Names With(Names own, const Names& tail = kEnvelope) {
  own.insert(own.end(), tail.begin(), tail.end());
  return own;
}
// In these requests the game id, nonce and timestamp stand before the request's own members,
// unlike in kEnvelope, where they follow them. That is why the tail passed along with this list
// has to end with "sign".
const Names kBase = {"userid", "token", "gameid", "nonce", "timestamp"};

class VelmoraServicesTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    service_ = std::make_unique<accounttest::ReferenceService>(DataFolder() / "service");
    engine::HttpClient::SetCaBundle(service_->Certificate().string());
    // The settings are in place before the client is reset; tests that change them follow the same
    // order.
    WriteSettings(accounttest::kGameId, accounttest::kGameKey);
    VelmoraServices::ResetForTesting(service_->BaseUrl(), service_->BaseUrl() + "/root");
  }
  void TearDown() override {
    // The service keeps its data below the test's data folder, so it is stopped before the base
    // class tears down.
    service_.reset();
    EngineTest::TearDown();
  }
  void WriteSettings(const std::string& id, const std::string& secret) {
    // The temporary stream closes at the end of the statement, so the JSON is complete on disk
    // when the function returns. Opening it truncates what an earlier call wrote.
    std::ofstream(ResourcesFolder() / "AdManagerSettings.json")
        << nlohmann::json{{"AndroidGameId", id}, {"AndroidGameSecret", secret}}.dump();
  }
  // Runs frames until the answer came, and checks it came once.
  void Wait(const Answer& answer) {
    // A fatal assertion leaves only this helper; the calling test goes on to its own checks of the
    // answer.
    ASSERT_TRUE(StepUntil([&] { return answer.calls > 0; }));
    // Two more frames give a repeated callback the chance to show up in the count.
    engine::Engine::Step(2);
    EXPECT_EQ(answer.calls, 1);
  }
  void SignIn(const std::string& markid = "player-1") {
    Answer login;
    VelmoraServices::Login(markid, 1, "Ann", "icon.png", login.Callback());
    Wait(login);
    ASSERT_EQ(login.code, 1) << login.text;
  }
  std::unique_ptr<accounttest::ReferenceService> service_;
};

TEST_F(VelmoraServicesTest, SetUpMakesTheHostAndLogsNoKey) {
  engine::testing::ConsoleCapture console;
  VelmoraServices::Init();
  EXPECT_NE(engine::FindObject("VelmoraServices"), nullptr);
  EXPECT_EQ(console.Count(engine::LogType::Log, "VelmoraService: " + service_->BaseUrl() + "=1001"), 1u);
  for (const auto& line : console.Lines())
    EXPECT_EQ(line.message.find(accounttest::kGameKey), std::string::npos);
  VelmoraServices::Init();
  // The text counted here is just the start of the full line, so a second set-up line would be
  // found whatever URL or id it named.
  EXPECT_EQ(console.Count(engine::LogType::Log, "VelmoraService: "), 1u) << "the set-up runs once";
}

TEST_F(VelmoraServicesTest, WithoutSettingsNoHostIsMadeAndRequestsAnswerAtOnce) {
  struct Case {
    bool asset;
    std::string id, secret;
  };
  // The cases are no settings file, a file with an empty id and a file with an empty secret; all
  // three must count as not configured.
  for (const auto& c : {Case{false, "", ""}, Case{true, "", accounttest::kGameKey}, Case{true, "1001", ""}}) {
    std::filesystem::remove(ResourcesFolder() / "AdManagerSettings.json");
    if (c.asset) WriteSettings(c.id, c.secret);
    // SetUp has already reset the client with valid settings around, so it is reset again for each
    // case's settings.
    VelmoraServices::ResetForTesting(service_->BaseUrl(), service_->BaseUrl());
    engine::testing::ConsoleCapture console;
    Answer answer;
    VelmoraServices::ServerConfig(answer.Callback());
    // No frame has run since the request, so the callback must have been called inside it.
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.code, 2);
    EXPECT_EQ(answer.text, VelmoraServices::kNoConfiguration);
    // Counted before the upload below, which is one more refused request.
    EXPECT_EQ(console.Count(engine::LogType::Error, "没有配置VelmoraService配置"), 2u)
        << "the set-up's line and the refused request's";
    EXPECT_EQ(engine::FindObject("VelmoraServices"), nullptr);
    // Starts out true, so only a callback with false can satisfy the check; again no frame runs in
    // between.
    bool uploaded = true;
    VelmoraServices::UploadScore("r", 1, "", [&](bool ok) { uploaded = ok; });
    EXPECT_FALSE(uploaded);
  }
  EXPECT_TRUE(service_->Received_().empty()) << "nothing was sent";
}

TEST_F(VelmoraServicesTest, QueriesSendTheirMembersInOrderAndDecryptTheData) {
  Answer config, version, activities, announcements;
  VelmoraServices::ServerConfig(config.Callback());
  Wait(config);
  EXPECT_EQ(config.code, 1) << config.text;
  // Both sides are parsed, so spacing and member order in the decrypted text don't matter.
  EXPECT_EQ(nlohmann::json::parse(config.text), nlohmann::json::parse(R"({"maxLevel":40,"motd":"你好"})"));
  auto received = service_->Last();
  EXPECT_EQ(received.path, "/api/Config/Sync");
  EXPECT_EQ(received.Names(), With({"appVer", "lastVer"}));
  // The two version members differ in type: appVer is the string "0", lastVer the number 0.
  EXPECT_EQ(received.body["appVer"], "0");
  EXPECT_EQ(received.body["lastVer"], 0);

  engine::testing::ConsoleCapture console;
  VelmoraServices::GameServerVersion(3, version.Callback());
  Wait(version);
  EXPECT_EQ(version.code, 1) << version.text;
  EXPECT_EQ(nlohmann::json::parse(version.text)["version"], "1.2.3");
  EXPECT_EQ(console.Count(engine::LogType::Log, "GameServerVersion:{"), 1u);
  // Here the channel is a number, while the activity and announcement queries below send a string
  // under the same name.
  EXPECT_TRUE(service_->Last().body["channel"].is_number_integer());
  EXPECT_EQ(service_->Last().Names(), With({"channel"}));

  VelmoraServices::ActivityBy("GooglePlay", "en", activities.Callback());
  Wait(activities);
  EXPECT_EQ(activities.code, 1) << activities.text;
  // Of the three configured activities, id 2 is left out because its language is zh. Id 3 names no
  // language and therefore comes along for any.
  EXPECT_EQ(nlohmann::json::parse(activities.text),
            nlohmann::json::parse(R"([{"id":1,"language":"en"},{"id":3}])"));
  EXPECT_EQ(service_->Last().Names(), With({"channel", "language"}));

  VelmoraServices::AnnouncementBy("GooglePlay", "2.0", "en", announcements.Callback());
  Wait(announcements);
  EXPECT_EQ(announcements.code, 1) << announcements.text;
  // Both configured announcements are for en; asking for version 2.0 leaves id 8 and drops id 7,
  // which has version 1.0.
  EXPECT_EQ(nlohmann::json::parse(announcements.text)[0]["id"], 8);
  EXPECT_EQ(service_->Last().Names(), With({"channel", "version", "language"}));
}

TEST_F(VelmoraServicesTest, SignInKeepsTheIdsAndBaseRequestsCarryThem) {
  Answer early;
  // Without a sign-in the request still goes out, with empty ids, and it is the service that
  // refuses it. A client without settings or host answers by itself instead.
  VelmoraServices::_userHeartbeat(early.Callback());
  Wait(early);
  EXPECT_EQ(early.code, 2) << "no token before the sign-in";
  EXPECT_EQ(early.text, "错误的授权");
  EXPECT_EQ(service_->Last().body["userid"], "");
  EXPECT_EQ(service_->Last().body["token"], "");
  EXPECT_EQ(VelmoraServices::GetLeaderboardLink("r1"),
            service_->BaseUrl() + "/root/ranking/index?gameid=1001&userid=&rankid=r1");

  Answer login;
  VelmoraServices::Login("player-1", 2, "Ann", "icon.png", login.Callback());
  Wait(login);
  ASSERT_EQ(login.code, 1) << login.text;
  EXPECT_EQ(login.text, VelmoraServices::UserIdForTesting()) << "the callback gets the user id";
  EXPECT_EQ(service_->Last().Names(), With({"markid", "type", "name", "icon"}));
  EXPECT_EQ(service_->Last().body["type"], 2);
  // Kept for three later checks: that the heartbeat sends it, that no console line shows it, and
  // that a second sign-in replaces it.
  const std::string token = VelmoraServices::TokenIdForTesting();
  ASSERT_FALSE(token.empty());

  engine::testing::ConsoleCapture console;
  Answer heartbeat, rank;
  VelmoraServices::_userHeartbeat(heartbeat.Callback());
  Wait(heartbeat);
  EXPECT_EQ(heartbeat.code, 1) << heartbeat.text;
  EXPECT_EQ(nlohmann::json::parse(heartbeat.text)["code"], 200) << "the reply body as it came";
  EXPECT_EQ(service_->Last().Names(), With(kBase, {"sign"}));
  EXPECT_EQ(service_->Last().body["token"], token);
  for (const auto& line : console.Lines())
    EXPECT_EQ(line.message.find(token), std::string::npos) << line.message;
  // The logged body goes straight from userid to gameid. The body the service received has the
  // token between them, so the log line is the request with that member taken out.
  EXPECT_EQ(console.Count(engine::LogType::Log, "PostJson:Url=/api/User/Heartbeat,data={\"userid\":\"" +
                                                    login.text + "\",\"gameid\":\"1001\",\"nonce\":"),
            1u);

  bool uploaded = false;
  VelmoraServices::UploadScore("weekly", 1234, "lvl 9", [&](bool ok) { uploaded = ok; });
  // The flag takes the callback's value, so this waits for a successful upload; a refused one
  // would let the wait run out.
  ASSERT_TRUE(StepUntil([&] { return uploaded; }));
  EXPECT_EQ(service_->Last().Names(), With(kBase, {"rankingid", "score", "info", "sign"}));
  VelmoraServices::_userGetUserRank("weekly", rank.Callback());
  Wait(rank);
  auto data = nlohmann::json::parse(rank.text)["data"];
  // The one score uploaded to this service so far is this player's, hence rank 1.
  EXPECT_EQ(data["rank"], 1);
  EXPECT_EQ(data["score"], 1234);
  EXPECT_EQ(service_->Last().Names(), With(kBase, {"rankingid", "sign"}));
  EXPECT_EQ(VelmoraServices::GetLeaderboardLink("weekly"),
            service_->BaseUrl() + "/root/ranking/index?gameid=1001&userid=" + login.text + "&rankid=weekly");

  Answer again;
  VelmoraServices::Login("player-1", 2, "Ann", "icon.png", again.Callback());
  Wait(again);
  EXPECT_EQ(again.text, login.text) << "the same markid is the same user";
  EXPECT_NE(VelmoraServices::TokenIdForTesting(), token) << "with a fresh token";
}

TEST_F(VelmoraServicesTest, ArchiveSyncKeepsTheNewestVersion) {
  SignIn();
  engine::testing::ConsoleCapture console;
  Answer first, older, newer;
  VelmoraServices::CommitArchive("{\"level\":3}", 5, first.Callback());
  Wait(first);
  EXPECT_EQ(first.code, 1) << first.text;
  EXPECT_EQ(first.text, "{\"level\":3}");
  EXPECT_EQ(VelmoraServices::ArchiveVersionForTesting(), 5);
  EXPECT_EQ(console.Count(engine::LogType::Log, "CommitArchive_version = 5"), 1u);
  // Like the heartbeat, an archive request starts with the base members and needs the ids from
  // SignIn.
  EXPECT_EQ(service_->Last().Names(), With(kBase, {"archive", "archiveVersion", "sign"}));

  // Version 4 is below the stored 5, so the reply brings back the level 3 archive and the client's
  // version stays at 5. The next commit, with 6, is above it and replaces both.
  VelmoraServices::CommitArchive("{\"level\":1}", 4, older.Callback());
  Wait(older);
  EXPECT_EQ(older.text, "{\"level\":3}") << "an older archive does not replace the stored one";
  EXPECT_EQ(VelmoraServices::ArchiveVersionForTesting(), 5);

  VelmoraServices::CommitArchive("{\"level\":9}", 6, newer.Callback());
  Wait(newer);
  EXPECT_EQ(newer.text, "{\"level\":9}");
  EXPECT_EQ(VelmoraServices::ArchiveVersionForTesting(), 6);
}

TEST_F(VelmoraServicesTest, FeedbackIsStored) {
  Answer answer;
  VelmoraServices::Feedback("it crashed", "ann@example.com", "{save}", "1.0.0", "dev-1", "DE",
                            answer.Callback());
  Wait(answer);
  EXPECT_EQ(answer.code, 1) << answer.text;
  // Feedback carries neither user id nor token, so the test needs no sign-in.
  EXPECT_EQ(service_->Last().Names(),
            With({"msg", "contact", "documentinfo", "appVer", "device", "countryCode"}));
  EXPECT_EQ(service_->Last().body["documentinfo"], "{save}");
}

TEST_F(VelmoraServicesTest, TheServiceRefusalsReachTheCallbackWithTheirMessages) {
  SignIn();
  Answer replay1, replay2, stale, wrongKey, wrongGame;
  // A fixed nonce makes the second request repeat the first one's number. The service accepts 4242
  // once and refuses it the next time.
  Sdk::AccountProtocol::SetNonceSourceForTesting([] { return 4242; });
  VelmoraServices::ServerConfig(replay1.Callback());
  Wait(replay1);
  EXPECT_EQ(replay1.code, 1);
  VelmoraServices::ServerConfig(replay2.Callback());
  Wait(replay2);
  EXPECT_EQ(replay2.code, 2);
  EXPECT_EQ(replay2.text, "错误的随机数");
  // Put back before the next step; otherwise its requests would be refused for the nonce and not
  // for the time.
  Sdk::AccountProtocol::SetNonceSourceForTesting({});

  // One hour is 3600 seconds behind, far outside the 300 seconds the test configuration allows.
  Sdk::AccountProtocol::SetClockForTesting(
      [] { return std::chrono::system_clock::now() - std::chrono::hours(1); });
  // Set to true beforehand, so the later check shows that the callback ran and reported the
  // refusal.
  bool uploaded = true;
  VelmoraServices::UploadScore("r", 1, "", [&](bool ok) { uploaded = ok; });
  VelmoraServices::ActivityBy("GooglePlay", "en", stale.Callback());
  Wait(stale);
  EXPECT_EQ(stale.text, "错误的时间");
  EXPECT_FALSE(uploaded);
  Sdk::AccountProtocol::SetClockForTesting({});

  // The game id is still a known one, so the service looks up the real key and the signature made
  // with this one doesn't match.
  WriteSettings(accounttest::kGameId, "ffffffffffffffffffffffffffffffff");
  VelmoraServices::ResetForTesting(service_->BaseUrl(), service_->BaseUrl());
  VelmoraServices::AnnouncementBy("GooglePlay", "1.0", "en", wrongKey.Callback());
  Wait(wrongKey);
  EXPECT_EQ(wrongKey.code, 2);
  EXPECT_EQ(wrongKey.text, "错误的签名");

  // Now the key is right but no game has the id, which gives a refusal of its own.
  WriteSettings("9999", accounttest::kGameKey);
  VelmoraServices::ResetForTesting(service_->BaseUrl(), service_->BaseUrl());
  VelmoraServices::Login("p", 1, "", "", wrongGame.Callback());
  Wait(wrongGame);
  EXPECT_EQ(wrongGame.text, "错误的游戏");
  // SignIn had set an id at the start of the test, so the empty value also shows that the resets
  // cleared it.
  EXPECT_EQ(VelmoraServices::UserIdForTesting(), "") << "a refused sign-in sets no ids";
}

TEST_F(VelmoraServicesTest, AHostDestroyedBeforeARequestAnswersAtOnce) {
  VelmoraServices::Init();
  // The set-up has run and the settings are valid; only the object it made is gone. The answer is
  // therefore kNoHost, not kNoConfiguration, and it comes without a frame.
  engine::DestroyImmediate(engine::FindObject("VelmoraServices"));
  Answer answer;
  VelmoraServices::_userHeartbeat(answer.Callback());
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.code, 2);
  EXPECT_EQ(answer.text, VelmoraServices::kNoHost);
}

TEST_F(VelmoraServicesTest, TheLeaderboardLinkOpensThePlayersRanking) {
  if (!accounttest::HaveBrowser()) GTEST_SKIP() << "no chromium";
  SignIn("linked-player");
  bool uploaded = false;
  VelmoraServices::UploadScore("cup", 4711, "", [&](bool ok) { uploaded = ok; });
  ASSERT_TRUE(StepUntil([&] { return uploaded; }));
  // The service's pages are at its root.
  VelmoraServices::ResetForTesting(service_->BaseUrl(), service_->BaseUrl());
  // The reset dropped the ids, so the player signs in again. The same markid gives the same user,
  // whose score of 4711 the service already holds.
  SignIn("linked-player");
  const std::string dom =
      accounttest::DumpDom(VelmoraServices::GetLeaderboardLink("cup"), DataFolder() / "browser");
  EXPECT_NE(dom.find("Your rank: 1 of 1, score 4711"), std::string::npos) << dom;
  // The name in the row is the one SignIn sends, and the class marks the row of the user id in the
  // link.
  EXPECT_NE(dom.find("<tr class=\"own\"><td>1</td><td>Ann</td><td>4711</td></tr>"), std::string::npos) << dom;
}

}  // namespace

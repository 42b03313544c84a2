// The editor build's backend services against the reference account service: what each request
// sends, which receiver event (or reply operation) its answer reaches, the reply text, and the
// failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "BridgeTestSupport.h"
#include "accountservice/VelmoraServices.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/http/HttpClient.h"
#include "sdkbridge/FennickMobileServices.h"
#include "tests/accountservice/AccountTestSupport.h"

namespace {

using bridgetest::Calls;
using Json = nlohmann::ordered_json;
using Names = std::vector<std::string>;
using S = FennickMobileServicesManger;

// Sends requests through the static calls of FennickMobileServices to a service object the fixture
// owns, then compares what that service recorded, what the receiver's events delivered and what
// the console printed. Most tests first call WatchAllEvents, which creates the receiver and makes
// its events append to heard_. They then issue a request and step frames until the answer has
// arrived. The settings file has to be written before VelmoraServices is reset, which is why tests
// that change the settings reset it again. The assertion below ties the facade to the editor
// class, whose GETJsonString is tested directly at the end.
static_assert(std::is_base_of_v<FennickMobileServicesEditor, FennickMobileServices>);

// Closing members of a request that carries no user. The order matters, because the received names
// are compared as a vector.
const Names kEnvelope = {"nonce", "timestamp", "gameid", "sign"};
// Opening members of a signed-in user's request. "sign" is missing here because it comes after the
// request's own members, so each case appends it.
const Names kBase = {"userid", "token", "gameid", "nonce", "timestamp"};
// Takes head by value, so the shared lists stay unchanged. With({"channel"}, kEnvelope) gives
// channel, nonce, timestamp, gameid, sign.
Names With(Names head, const Names& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Holds a pointer to member, so the table can be built before a receiver exists.
struct EventName {
  S::ReplyEvent S::*event;
  const char* name;
};
// The names become the prefixes in heard_, so the expected strings below must use them exactly. An
// event left out of this table would go unheard, even if a reply wrongly reached it.
const EventName kEvents[] = {
    {&S::ServerinfoEvent, "Serverinfo"},
    {&S::GetActivitiesWithChannelkEvent, "GetActivitiesWithChannelk"},
    {&S::GameAnoncementsWithChannelEvent, "GameAnoncementsWithChannel"},
    {&S::MfeedBackSubmitEvent, "MfeedBackSubmit"},
    {&S::UserGetUserRankResponsesEvent, "UserGetUserRankResponses"},
    {&S::UserUploadScoreResponsesEvent, "UserUploadScoreResponses"},
    {&S::UserHeartbeatResponsesEvent, "UserHeartbeatResponses"},
    {&S::UserSyncResponsesEvent, "UserSyncResponses"},
    {&S::UserLoginResponsesEvent, "UserLoginResponses"},
    {&S::ChannelpayGetAppVersionResponsesEvent, "ChannelpayGetAppVersionResponses"},
    {&S::LoginStatusEvent, "LoginStatus"},
    {&S::ConfigSyncResponsesEvent, "ConfigSyncResponses"},
    {&S::GamekeyinfoUploadEvent, "GamekeyinfoUpload"},
};

class FennickMobileServicesEditorTest : public bridgetest::BridgeTest {
 protected:
  // The service has to exist before its certificate and address can be handed to the client.
  void SetUp() override {
    BridgeTest::SetUp();
    engine::HttpClient::ResetForTests();
    service_ = std::make_unique<accounttest::ReferenceService>(DataFolder() / "service");
    engine::HttpClient::SetCaBundle(service_->Certificate().string());
    WriteSettings(accounttest::kGameKey);
    VelmoraServices::ResetForTesting(service_->BaseUrl(), service_->BaseUrl());
  }
  // Undoes SetUp in reverse: the client is reset before its service goes, and the service goes
  // before the base fixture that provided its folder.
  void TearDown() override {
    engine::HttpClient::ResetForTests();
    service_.reset();
    BridgeTest::TearDown();
  }
  // The stream is a temporary, so the file is complete and closed when the statement ends. A
  // second call replaces the earlier content.
  void WriteSettings(const std::string& secret) {
    std::ofstream(ResourcesFolder() / "AdManagerSettings.json")
        << nlohmann::json{{"AndroidGameId", accounttest::kGameId}, {"AndroidGameSecret", secret}}.dump();
  }
  // Records every event of the receiver as "<event>=<text>"; the receiver comes from the facade's
  // own set-up.
  void WatchAllEvents() {
    // This call alone creates no receiver; the _Serverinfo call after it does, so both are needed
    // before Instance() is used.
    FennickMobileServices::InitializeServices();
    FennickMobileServices::_Serverinfo();
    ASSERT_NE(S::Instance(), nullptr);
    // Each handler keeps its own copy of the name and a pointer to the fixture, so it works after
    // the loop has ended.
    for (const auto& [event, name] : kEvents)
      (S::Instance()->*event) +=
          [this, name = std::string(name)](const std::string& text) { heard_.push_back(name + "=" + text); };
  }
  // Steps frames until count events were heard.
  void WaitForEvents(std::size_t count = 1) {
    // Waits for at least count events, then steps two more frames and requires exactly count, so a
    // duplicate or late event fails the test.
    ASSERT_TRUE(StepUntil([&] { return heard_.size() >= count; }));
    engine::Engine::Step(2);
    EXPECT_EQ(heard_.size(), count);
  }

  std::unique_ptr<accounttest::ReferenceService> service_;
  // Events in order of arrival. Tests that loop over cases clear it before each request.
  Calls heard_;
};

// All cases share one service and one client, so state carries over: the sign-in supplies the user
// id, and the uploaded score of 1234 is what the rank request reads back.
TEST_F(FennickMobileServicesEditorTest, EachRequestSendsItsMembersAndItsReplyReachesItsEvent) {
  WatchAllEvents();
  struct Case {
    const char* request;
    std::function<void()> call;
    std::string path;
    Names members;
    // An empty object means that only the member names are checked.
    Json values;        // members whose values are checked
    const char* event;  // the one event that hears the reply
    // nullptr means the event is raised without a receiver line. _userGetUserRank is such a case,
    // although the receiver does have a line for that operation.
    const char* line;   // the receiver's line when the reply goes through its operation
    // An empty function selects the fixed-text check used for the score upload.
    std::function<void(const Json& data)> checkData;
  };
  // Compared as unordered JSON: the service keeps its own member order.
  auto jsonData = [](nlohmann::json expected) {
    // Captures by copy, since the returned check outlives this call. The data is a string that
    // itself contains JSON, hence the second parse.
    return [expected](const Json& data) {
      ASSERT_TRUE(data.is_string());
      EXPECT_EQ(nlohmann::json::parse(data.get<std::string>()), expected);
    };
  };
  // For replies whose data string holds the service's entire body. There are then two codes: the
  // outer one in the reply and this inner one from the service.
  auto replyBody = [](const std::function<void(const Json&)>& check) {
    return [check](const Json& data) {
      ASSERT_TRUE(data.is_string());
      Json body = Json::parse(data.get<std::string>());
      EXPECT_EQ(body["code"], 200);
      check(body["data"]);
    };
  };
  // In this order: the sign-in comes before the requests of a signed-in user.
  const Case cases[] = {
      {"_configSync",
       [] { FennickMobileServices::_configSync("9.9.9", 7); },
       "/api/Config/Sync",
       With({"appVer", "lastVer"}, kEnvelope),
       {{"appVer", "0"}, {"lastVer", 0}},
       "ConfigSyncResponses",
       "ConfigSync",
       jsonData({{"maxLevel", 40}, {"motd", "你好"}})},
      {"_channelPayGetAppVersion",
       [] { FennickMobileServices::_channelPayGetAppVersion(3); },
       "/api/Channelpay/GetAppVersion",
       With({"channel"}, kEnvelope),
       {{"channel", 3}},
       "ChannelpayGetAppVersionResponses",
       "ChannelpayGetAppVersion",
       jsonData({{"version", "1.2.3"}, {"force", false}})},
      {"_userLogin",
       [] { FennickMobileServices::_userLogin("player-1", 2, "Ann", "icon.png"); },
       "/api/User/Login",
       With({"markid", "type", "name", "icon"}, kEnvelope),
       {{"markid", "player-1"}, {"type", 2}, {"name", "Ann"}, {"icon", "icon.png"}},
       "UserLoginResponses",
       "UserLogin",
       [](const Json& data) {
         // Checked first, because two empty ids would also compare equal.
         ASSERT_FALSE(VelmoraServices::UserIdForTesting().empty());
         EXPECT_EQ(data, VelmoraServices::UserIdForTesting());
       }},
      {"_userSync",
       [] { FennickMobileServices::_userSync("{\"level\":3}", 5); },
       "/api/User/Sync",
       With(kBase, {"archive", "archiveVersion", "sign"}),
       {{"archive", "{\"level\":3}"}, {"archiveVersion", 5}},
       "UserSyncResponses",
       "userSync",
       [](const Json& data) { EXPECT_EQ(data, "{\"level\":3}"); }},
      {"_userHeartbeat", [] { FennickMobileServices::_userHeartbeat(); }, "/api/User/Heartbeat",
       With(kBase, {"sign"}), Json::object(), "UserHeartbeatResponses", "UserHeartbeat",
       replyBody([](const Json& data) { EXPECT_EQ(data["userid"], VelmoraServices::UserIdForTesting()); })},
      {"_userUploadScore",
       [] { FennickMobileServices::_userUploadScore(1234, "lvl 9", "weekly"); },
       "/api/User/UploadScore",
       With(kBase, {"rankingid", "score", "info", "sign"}),
       {{"rankingid", "weekly"}, {"score", 1234}, {"info", "lvl 9"}},
       "UserUploadScoreResponses",
       "UserUploadScore",
       nullptr},
      {"_userGetUserRank",
       [] { FennickMobileServices::_userGetUserRank("weekly"); },
       "/api/User/GetUserRank",
       With(kBase, {"rankingid", "sign"}),
       {{"rankingid", "weekly"}},
       "UserGetUserRankResponses",
       nullptr,
       replyBody([](const Json& data) {
         // Rank and score come from the _userUploadScore case above, which therefore has to run
         // earlier.
         EXPECT_EQ(data["rank"], 1);
         EXPECT_EQ(data["score"], 1234);
       })},
      {"_getActivitiesWithChannel",
       [] { FennickMobileServices::_getActivitiesWithChannel("GooglePlay", "en"); },
       "/api/Activity/GetActivitiesWithChannel",
       With({"channel", "language"}, kEnvelope),
       {{"channel", "GooglePlay"}, {"language", "en"}},
       "GetActivitiesWithChannelk",
       nullptr,
       jsonData(Json::parse(R"([{"id":1,"language":"en"},{"id":3}])"))},
      {"_getGameAnoncementsWithChannel",
       [] { FennickMobileServices::_getGameAnoncementsWithChannel("GooglePlay", "2.0", "en"); },
       "/api/Anoncement/GameAnoncementsWithChannel",
       With({"channel", "version", "language"}, kEnvelope),
       {{"channel", "GooglePlay"}, {"version", "2.0"}, {"language", "en"}},
       "GameAnoncementsWithChannel",
       nullptr,
       jsonData(Json::parse(R"([{"id":8,"language":"en","version":"2.0"}])"))},
      {"_FeedBackSubmit",
       [] { FennickMobileServices::_FeedBackSubmit("it crashed", "ann@example.com", "{save}"); },
       "/api/Feedback/Submit",
       With({"msg", "contact", "documentinfo", "appVer", "device", "countryCode"}, kEnvelope),
       {{"msg", "it crashed"},
        {"contact", "ann@example.com"},
        {"documentinfo", ""},
        {"appVer", ""},
        {"device", ""},
        {"countryCode", ""}},
       "MfeedBackSubmit",
       nullptr,
       replyBody([](const Json& data) { EXPECT_TRUE(data["id"].is_number()); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    heard_.clear();
    // Discards lines left by the previous case, so the checks below see only this request's
    // output.
    TakeLines();
    const std::size_t sent = service_->Received_().size();
    c.call();
    EXPECT_TRUE(heard_.empty()) << "the request returns before its answer";
    WaitForEvents();
    // Has to hold before Last() is read, otherwise an earlier case's request could be compared.
    ASSERT_EQ(service_->Received_().size(), sent + 1) << "one request reached the service";
    const auto received = service_->Last();
    EXPECT_EQ(received.path, c.path);
    EXPECT_EQ(received.Names(), c.members);
    // The expected values are those sent, which can differ from the arguments: _configSync is
    // called with "9.9.9" and 7 but sends "0" and 0, and the "{save}" given to _FeedBackSubmit
    // arrives as an empty documentinfo.
    for (const auto& [name, value] : c.values.items()) EXPECT_EQ(received.body[name], value) << name;

    ASSERT_EQ(heard_.size(), 1u);
    const std::string prefix = std::string(c.event) + "=";
    // rfind with position 0 is a starts-with test. It must pass before the prefix is cut off.
    ASSERT_EQ(heard_[0].rfind(prefix, 0), 0u) << heard_[0];
    const std::string reply = heard_[0].substr(prefix.size());
    const auto lines = TakeLines();
    if (c.checkData) {
      // The reply is the logged GETJsonString text, followed by the receiver's own line when the
      // reply went through its operation.
      Names tail{reply};
      if (c.line) tail.push_back(c.line);
      // Guards the iterator arithmetic below, which would otherwise start before the first line.
      ASSERT_GE(lines.size(), tail.size());
      // Only the last lines are compared, since others may be logged before them.
      EXPECT_EQ(Names(lines.end() - tail.size(), lines.end()), tail);
      const Json parsed = Json::parse(reply);
      // This works because Json keeps the order of the text; a sorting JSON type would put code
      // before data in any case.
      EXPECT_EQ(parsed.begin().key(), "code") << "code first, then data";
      EXPECT_EQ(parsed["code"], 200) << reply;
      c.checkData(parsed["data"]);
    } else {
      // The score upload reports a plain boolean in place of the service's body.
      EXPECT_EQ(reply, R"({"code":200,"data":true})");
      EXPECT_EQ(lines.back(), "UserUploadScore");
      EXPECT_EQ(std::count(lines.begin(), lines.end(), reply), 0)
          << "the score reply is not logged by itself";
    }
  }
}

TEST_F(FennickMobileServicesEditorTest, RefusedRequestsDeliverCode4000WithTheMessage) {
  WatchAllEvents();
  // A key the service does not know: every request is refused with a bad signature (4003).
  WriteSettings("ffffffffffffffffffffffffffffffff");
  VelmoraServices::ResetForTesting(service_->BaseUrl(), service_->BaseUrl());
  struct Case {
    std::function<void()> call;
    std::string heard;
  };
  // The service's 4003 is not passed on: the receiver gets 4000 with the message, or just false
  // for the score upload.
  const Case cases[] = {
      {[] { FennickMobileServices::_userLogin("p", 1, "", ""); },
       R"(UserLoginResponses={"code":4000,"data":"错误的签名"})"},
      {[] { FennickMobileServices::_configSync("", 0); },
       R"(ConfigSyncResponses={"code":4000,"data":"错误的签名"})"},
      {[] { FennickMobileServices::_getActivitiesWithChannel("GooglePlay", "en"); },
       R"(GetActivitiesWithChannelk={"code":4000,"data":"错误的签名"})"},
      {[] { FennickMobileServices::_userUploadScore(1, "", "weekly"); },
       R"(UserUploadScoreResponses={"code":4000,"data":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    heard_.clear();
    c.call();
    WaitForEvents();
    EXPECT_EQ(heard_, Calls{c.heard});
  }
  EXPECT_EQ(VelmoraServices::UserIdForTesting(), "") << "a refused sign-in sets no ids";
}

TEST_F(FennickMobileServicesEditorTest, AServiceThatIsGoneDeliversTheClientsError) {
  WatchAllEvents();
  service_->Server().Stop();
  FennickMobileServices::_userHeartbeat();
  FennickMobileServices::_userUploadScore(10, "", "weekly");
  WaitForEvents(2);
  // Two requests are pending and either may fail first. Sorting puts UserHeartbeat before
  // UserUploadScore, which fixes the indexes used below.
  std::sort(heard_.begin(), heard_.end());
  EXPECT_EQ(heard_[1], R"(UserUploadScoreResponses={"code":4000,"data":false})");
  const std::string prefix = "UserHeartbeatResponses=";
  ASSERT_EQ(heard_[0].rfind(prefix, 0), 0u) << heard_[0];
  const Json reply = Json::parse(heard_[0].substr(prefix.size()));
  EXPECT_EQ(reply["code"], 4000);
  // The wording is left open; only its presence is required.
  EXPECT_FALSE(reply["data"].get<std::string>().empty()) << "the HTTP client's error text";
}

TEST_F(FennickMobileServicesEditorTest, WithoutAConfiguredClientTheRefusalIsDeliveredAtOnce) {
  WatchAllEvents();
  std::filesystem::remove(ResourcesFolder() / "AdManagerSettings.json");
  VelmoraServices::ResetForTesting(service_->BaseUrl(), service_->BaseUrl());
  FennickMobileServices::_configSync("", 0);
  // No frame is stepped before this check, so the event must have been raised inside the call,
  // unlike a request that goes to the service.
  EXPECT_EQ(heard_, Calls{R"(ConfigSyncResponses={"code":4000,"data":"没有配置VelmoraService配置"})"});
  EXPECT_EQ(engine::FindObject("VelmoraServices"), nullptr);
  EXPECT_TRUE(service_->Received_().empty());
}

TEST_F(FennickMobileServicesEditorTest, GameInfoAndServerInfoSendNothingAndRaiseNothing) {
  WatchAllEvents();
  FennickMobileServices::_GameInfoUpload(LabelDictionary{{"level", "3"}});
  FennickMobileServices::_GameInfoUpload(std::nullopt);
  FennickMobileServices::_Serverinfo();
  // A request that does answer, sent after them, shows that they sent nothing before it.
  FennickMobileServices::_configSync("", 0);
  WaitForEvents();
  // WaitForEvents has already stepped extra frames, so a late event from the earlier calls would
  // have been counted.
  EXPECT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].rfind("ConfigSyncResponses=", 0), 0u) << heard_[0];
  ASSERT_EQ(service_->Received_().size(), 1u);
  EXPECT_EQ(service_->Last().path, "/api/Config/Sync");
}

TEST_F(FennickMobileServicesEditorTest, TheFacadeCreatesOnlyTheServicesObject) {
  // WatchAllEvents is not used here, because it would create the object whose absence is checked
  // next.
  FennickMobileServices::InitializeServices();
  EXPECT_EQ(engine::FindObject("FennickMobileServices"), nullptr) << "InitializeServices does nothing";
  FennickMobileServices::_Serverinfo();
  EXPECT_NE(engine::FindObject("FennickMobileServices"), nullptr);
  EXPECT_NE(S::Instance(), nullptr);
  EXPECT_EQ(engine::FindObject("FennickMobile"), nullptr);
}

TEST_F(FennickMobileServicesEditorTest, AnAnswerWithNoReceiverLeftIsDroppedWithAWarning) {
  WatchAllEvents();
  FennickMobileServices::_configSync("", 0);
  FennickMobileServices::_userUploadScore(5, "", "weekly");
  FennickMobileServices::_getActivitiesWithChannel("GooglePlay", "en");
  // Destroyed before any frame is stepped, so all three answers arrive with no receiver. The
  // requests cover replies that go through an operation as well as one that raises its event
  // directly.
  engine::DestroyImmediate(engine::FindObject("FennickMobileServices"));
  ASSERT_EQ(S::Instance(), nullptr);
  auto warnings = [this] { return Count(engine::LogType::Warning); };
  ASSERT_TRUE(StepUntil([&] { return warnings() >= 3; }));
  engine::Engine::Step(2);
  EXPECT_EQ(warnings(), 3u);
  EXPECT_EQ(Count(engine::LogType::Exception), 0u) << "no completion failed";
  // The warning names the reply, not the event, so it says GetActivitiesWithChannel without the
  // event's extra k.
  for (const char* reply : {"ConfigSync", "UserUploadScore", "GetActivitiesWithChannel"})
    EXPECT_EQ(
        console_.Count(engine::LogType::Warning,
                       std::string("FennickMobileServicesEditor: no services receiver is left, the reply ") +
                           reply + " is dropped"),
        1u)
        << reply;
  EXPECT_TRUE(heard_.empty());
}

TEST_F(FennickMobileServicesEditorTest, GETJsonStringMapsTheClientCodeAndLogsTheText) {
  struct Case {
    int code;
    std::string data, expected;
  };
  // Code 1 becomes 200 and 2 becomes 4000, while 3 and -1 pass through. Data is always written as
  // a string, even when it contains JSON. In the last case the valid bytes C3 A9 stay, and the
  // invalid byte FF becomes EF BF BD, the UTF-8 replacement character.
  const Case cases[] = {
      {1, "u-42", R"({"code":200,"data":"u-42"})"},
      {2, "", R"({"code":4000,"data":""})"},
      {3, "x", R"({"code":3,"data":"x"})"},
      {-1, "a\"b\\c\n", R"({"code":-1,"data":"a\"b\\c\n"})"},
      {1, "{\"k\":[1,2]}", R"({"code":200,"data":"{\"k\":[1,2]}"})"},
      {1, "caf\xC3\xA9 \xFF", "{\"code\":200,\"data\":\"caf\xC3\xA9 \xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TakeLines();
    EXPECT_EQ(FennickMobileServicesEditor::GETJsonString(c.code, c.data), c.expected);
    EXPECT_EQ(TakeLines(), Names{c.expected});
  }
}

}  // namespace

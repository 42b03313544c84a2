// The game SDK facade on the real JVM, with the stand-in game SDK and the reference account
// service: the Java calls it makes, where and when the results arrive, and the account client.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "accountservice/SdkVelmoraServices.h"
#include "engine/core/Application.h"
#include "engine/core/Browser.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/http/HttpClient.h"
#include "engine/java/JavaObject.h"
#include "sdkfacade/BaseAdCenter.h"
#include "sdkfacade/BaseGameCenter.h"
#include "sdkfacade/JavaCallbacks.h"
#include "sdkfacade/SdkFuc.h"
#include "sdkfacade/VqErr.h"
#include "tests/accountservice/AccountTestSupport.h"
#include "tests/engine/java/StandInSupport.h"

namespace {

using engine::Time;
using engine::java::JavaClass;
using Sdk::SdkFuc;

// `calls` counts deliveries, so a result that never came reads 0 and one delivered twice reads 2.
// The other fields keep the last delivery only.
struct Got {
  int calls = 0;
  int code = 0;
  std::string text;
  std::uint64_t frame = 0;
  std::thread::id thread;
};

class FacadeTest : public engine::java::testing::StandInTest {
 protected:
  // The service is created first because the client's certificate bundle and the account client's
  // base URL are both taken from it. The settings are on disk before a test calls SdkFuc::Init,
  // whose host object works with the key written here.
  void SetUp() override {
    StandInTest::SetUp();
    engine::HttpClient::ResetForTests();
    service_ = std::make_unique<accounttest::ReferenceService>(DataFolder() / "service");
    engine::HttpClient::SetCaBundle(service_->Certificate().string());
    Sdk::VelmoraServices::ResetForTesting(service_->BaseUrl());
    WriteSettings(accounttest::kGameKey);
    engine::Browser::SetProgram("");
  }
  // The service is destroyed last, after the base teardown and the HTTP client's reset, so it is
  // still there while they run.
  void TearDown() override {
    StandInTest::TearDown();
    engine::HttpClient::ResetForTests();
    service_.reset();
  }
  // Replaces the whole settings file. A test may call it again in mid-run, but the new key counts
  // only for a host object made afterwards.
  void WriteSettings(const std::string& key) {
    std::ofstream(ResourcesFolder() / "SdkFucSettings.json")
        << nlohmann::json{{"gameId", accounttest::kGameId}, {"gameKey", key}}.dump();
  }
  // A callback that records what it got, when and where.
  Sdk::NativeCallback Into(Got& got) {
    // The lambda holds `got` by reference, so the Got must outlive the delivery. It writes on
    // whatever thread the result arrives on, without a lock: read the fields only once the answer
    // is known to be in.
    return [&got](int code, const std::string& text) {
      ++got.calls;
      got.code = code;
      got.text = text;
      got.frame = Time::FrameCount();
      got.thread = std::this_thread::get_id();
    };
  }
  // Each comparison adds 0 or 1, so a second host object made by mistake shows as 2.
  int SdkObjects() {
    int n = 0;
    for (auto* o : engine::AllObjects()) n += o->Name() == "SDK";
    return n;
  }
  // Signs in through the account service and steps frames until the answer comes; the returned
  // text is the user id that later requests carry. SdkFuc::Init must have run first. The checks
  // here are not fatal, so after a refused sign-in the caller goes on with the error text as its
  // id.
  std::string VqLogin(const std::string& id) {
    Got got;
    SdkFuc::VqLogin(id, Into(got));
    EXPECT_TRUE(StepUntil([&] { return got.calls > 0; }, "the sign-in answer"));
    EXPECT_EQ(got.code, 1) << got.text;
    return got.text;
  }
  std::unique_ptr<accounttest::ReferenceService> service_;
};

// With the answer held back the flag stays down, so the second Init has nothing to stop it and
// calls Java again. It does reuse the object that the first one made.
TEST_F(FacadeTest, InitTwiceBeforeTheAnswerMakesTwoJavaCallsAndOneObject) {
  Configure({{"gamecenter.init", "never"}});
  SdkFuc::Init();
  SdkFuc::Init();
  EXPECT_EQ(CallsOf("Init").size(), 2u);
  EXPECT_EQ(SdkObjects(), 1);
  EXPECT_FALSE(SdkFuc::IsInitialised());
}

// Success takes two steps: Java answers, which AwaitSent waits for, and then the main thread
// handles the answer in a frame, which StepUntil waits for. The records are cleared before the
// last Init, so the expected 0 covers that call alone.
TEST_F(FacadeTest, SuccessInitialisesTheAdCentreOnceAndLaterInitsCallNothing) {
  SdkFuc::Init();
  AwaitSent(1);
  ASSERT_TRUE(StepUntil([] { return SdkFuc::IsInitialised(); }));
  auto calls = Calls();
  int adInits = 0;
  for (const auto& c : calls)
    adInits += c["class"] == "com.zvk.sdkbase.BaseAdCenter" && c["method"] == "Init";
  EXPECT_EQ(adInits, 1);
  EXPECT_TRUE(SdkFuc::IsRewardedAdLoaded());
  standIn.CallStatic("clearRecords");
  SdkFuc::Init();
  EXPECT_EQ(Calls().size(), 0u) << Calls().dump();
}

// The two frames after the answer matter: without them the flag would be down merely because the
// result was still waiting for the main thread.
TEST_F(FacadeTest, AFailedInitLeavesTheFlagDownAndTheAdCentreAlone) {
  Configure({{"gamecenter.init", "2"}});
  SdkFuc::Init();
  AwaitSent(1);
  StepFrames(2);
  EXPECT_FALSE(SdkFuc::IsInitialised());
  for (const auto& c : Calls()) EXPECT_NE(c["class"], "com.zvk.sdkbase.BaseAdCenter") << c.dump();
}

TEST_F(FacadeTest, DeferredResultsArriveOneFrameAfterTheJavaCallbackOnTheMainThread) {
  Configure({{"login.userId", "u-42"}, {"adcenter.reward", "fail"}});
  SdkFuc::Init();
  AwaitSent(1);
  // Lets the initialisation's own result be handled first, so the frame measured below carries
  // only the results of the calls that follow.
  StepFrames(1);
  Got signIn, ad, nullAction;
  std::string web;
  std::uint64_t webFrame = 0;
  SdkFuc::SignIn("info", Into(signIn));
  SdkFuc::SignIn("again", nullptr);
  SdkFuc::ShowRewardVideoAd("placement-1", Into(ad));
  SdkFuc::GoogleLoginWeb([&](const std::string& v) {
    web = v;
    webFrame = Time::FrameCount();
  });
  // The count runs from the start of the test: 1 initialisation + 2 sign-ins + 1 ad + 1 web
  // sign-in = 5.
  AwaitSent(5);  // the initialisation, two sign-ins, the ad and the web sign-in have answered
  const auto answered = Time::FrameCount();
  // Java has answered by now, yet nothing has reached the callbacks. The sum is 0 only if both
  // counts are, as neither can be negative.
  EXPECT_EQ(signIn.calls + ad.calls, 0);
  StepFrames(1);
  EXPECT_EQ(signIn.calls, 1);
  EXPECT_EQ(signIn.frame, answered + 1);
  EXPECT_EQ(signIn.thread, std::this_thread::get_id());
  EXPECT_EQ(signIn.code, 1);
  auto user = Sdk::VqUserInfo::FromJson(signIn.text);
  ASSERT_TRUE(user) << signIn.text;
  EXPECT_EQ(user->userId, "u-42");
  EXPECT_EQ(ad.calls, 1);
  // Code 2 marks a failure, and the text then carries the reason instead of a result.
  EXPECT_EQ(ad.code, 2);
  EXPECT_EQ(ad.text, "no reward ad for placement-1");
  EXPECT_EQ(webFrame, answered + 1);
  EXPECT_NE(web.find("u-42"), std::string::npos);
  EXPECT_EQ(CallsOf("Login").size(), 2u) << "a null action still signs in";
}

// The exception to the deferred delivery: this result skips the main-thread hand-off, so the
// callback runs on a thread other than the test's and before any frame is stepped. Code passed to
// RevokeAuthorization must not assume the main thread.
TEST_F(FacadeTest, RevokeAuthorizationAnswersOnTheJavaThread) {
  Got got;
  SdkFuc::RevokeAuthorization("why", Into(got));
  AwaitSent(1);
  EXPECT_EQ(got.calls, 1) << "delivered before any frame";
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.text, "revoked");
  EXPECT_NE(got.thread, std::this_thread::get_id());
  auto call = CallsOf("CallCustom").at(0);
  EXPECT_EQ(call[1], "RevokeAuthorization");
  EXPECT_EQ(call[2], "why");
}

TEST_F(FacadeTest, CentresSendWhatTheJavaSideTakes) {
  auto games = Sdk::BaseGameCenter::Instance();
  EXPECT_EQ(games, Sdk::BaseGameCenter::Instance());
  // The argument goes no further than the C++ side: the HasExitGame call recorded for it has a
  // single argument, the activity.
  EXPECT_FALSE(games->HasGameExit("ignored"));
  games->SetLogoutEvent(nullptr);
  Sdk::BaseAdCenter::Instance()->IsAdReady(3, "info");
  Sdk::BaseAdCenter::Instance()->OpenBannerAd("b", true, nullptr);
  EXPECT_EQ(CallsOf("HasExitGame").at(0).size(), 1u) << "the activity only";
  EXPECT_EQ(CallsOf("SetLogoutEvent").at(0).size(), 1u) << "no activity";
  EXPECT_EQ(CallsOf("IsAdReady").at(0), (nlohmann::json{3, "info"}));
  EXPECT_EQ(CallsOf("OpenBannerAd").at(0)[2], true);
}

// The label is the third argument of LogEvent. A missing label and an empty one both go out as the
// empty text, not as "null" or "{}". A label with members is written compactly in the order given
// (s, b, n, not sorted), and a ready-made string is passed on unparsed, with its leading space.
TEST_F(FacadeTest, TrackEventMapsAndPurchaseOrder) {
  SdkFuc::TrackEvent("none", std::optional<Sdk::EventLabel>{});
  SdkFuc::TrackEvent("empty", Sdk::EventLabel{});
  SdkFuc::TrackEvent("one", Sdk::EventLabel{{"level", 3}});
  SdkFuc::TrackEvent("mixed", Sdk::EventLabel{{"s", "t"}, {"b", true}, {"n", {{"x", {1, 2}}}}});
  SdkFuc::TrackEvent("raw", std::string(" {\"as\": \"is\"}"));
  SdkFuc::Purchase(1.25, "gems");
  SdkFuc::Purchase(2.5, "coins", "EUR");
  auto events = CallsOf("LogEvent");
  ASSERT_EQ(events.size(), 5u);
  std::vector<std::string> maps;
  for (const auto& e : events) maps.push_back(e[2]);
  EXPECT_EQ(maps, (std::vector<std::string>{"", "", R"({"level":3})", R"({"s":"t","b":true,"n":{"x":[1,2]}})",
                                            " {\"as\": \"is\"}"}));
  auto purchases = CallsOf("Purchase");
  ASSERT_EQ(purchases.size(), 2u);
  // Java takes the currency before the product, the reverse of SdkFuc::Purchase, and USD stands in
  // when no currency is given. The first argument is compared with itself, so it is left
  // unchecked.
  EXPECT_EQ(purchases[0], (nlohmann::json{purchases[0][0], 1.25, "USD", "gems"}));
  EXPECT_EQ(purchases[1], (nlohmann::json{purchases[1][0], 2.5, "EUR", "coins"}));
}

TEST_F(FacadeTest, FeedbackPageOnTheDesktopOpensInTheBrowser) {
  engine::testing::ConsoleCapture console;
  SdkFuc::Init();
  const std::string page = service_->BaseUrl() + "/pages/feedbackserve/feedbackserve.html?gameid=1001";
  // Nobody has signed in yet, so the page opens within the call with an empty clientuserid, and
  // the missing label is posted as the text "null".
  SdkFuc::VqShowFeedbackHtml(std::nullopt);
  ASSERT_EQ(engine::Browser::Opened().size(), 1u);
  EXPECT_EQ(engine::Browser::Opened()[0], page + "&clientuserid=&appver=1.0.0&device=Android&lang=CN");
  ASSERT_TRUE(StepUntil([&] { return console.Count(engine::LogType::Log, "反馈追加参数结果:1 , ") == 1; }));
  auto extra = service_->Last();
  EXPECT_EQ(extra.path, "/api/Feedback/AddExtraData");
  EXPECT_EQ(extra.body["content"], "null");
  EXPECT_EQ(extra.body["clientuserid"], "");

  std::string userid = VqLogin("player-1");
  // This overload names a player, and the page may open some frames later, hence the wait. The
  // address carries the id that the sign-in returned.
  SdkFuc::VqShowFeedbackHtml("player-1", Sdk::FeedbackLabel{{"联系", "a@b"}}, nullptr);
  ASSERT_TRUE(StepUntil([] { return engine::Browser::Opened().size() == 2; }));
  EXPECT_EQ(engine::Browser::Opened()[1],
            page + "&clientuserid=" + userid + "&appver=1.0.0&device=Android&lang=CN");
  ASSERT_TRUE(StepUntil([&] { return console.Count(engine::LogType::Log, "反馈追加参数结果:1 , ") == 2; }));
  EXPECT_EQ(service_->Last().body["content"], R"({"\u8054\u7cfb":"a@b"})");
  EXPECT_EQ(service_->Last().body["clientuserid"], userid);
}

TEST_F(FacadeTest, FeedbackPageOnAndroidOpensInTheWebView) {
  // The platform is switched before Init so that the host and the sign-in already run as Android.
  engine::Application::SetPlatform(engine::Platform::Android);
  SdkFuc::Init();
  std::string userid = VqLogin("player-2");
  SdkFuc::VqShowFeedbackHtml(Sdk::FeedbackLabel{{"k", "v"}});
  // On Android the page's language comes from the JVM's default locale, not the fixed CN of the
  // desktop page, so the expected value is read from the same place.
  std::string language = JavaClass::Find("java.util.Locale")
                             .CallStatic<engine::java::JavaObject>("getDefault")
                             .Call<std::string>("getLanguage");
  auto opened = CallsOf("openHtml");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0][1], service_->BaseUrl() +
                              "/pages/feedbackserve/feedbackserve.html?gameid=1001&clientuserid=" + userid +
                              "&appver=1.0.0&device=Android&lang=" + language);
  EXPECT_TRUE(opened[0][2].is_null());
  EXPECT_TRUE(engine::Browser::Opened().empty());
}

TEST_F(FacadeTest, ASignInRefusedWith4003KeepsTheEarlierIds) {
  // The Java initialisation stays unanswered throughout. Signing in to the account service needs
  // only the host object that Init makes, not the initialised flag.
  Configure({{"gamecenter.init", "never"}});
  engine::testing::ConsoleCapture console;
  SdkFuc::Init();
  std::string userid = VqLogin("player-3");
  std::string token = Sdk::VelmoraServices::Instance().TokenIdForTesting();
  // A new host takes the new settings; the old one's key no longer signs.
  engine::DestroyImmediate(engine::FindObject("SDK"));
  // Has to come between destroying the old host and the next Init. With the old object still
  // there, Init would reuse it and go on signing with the first key.
  WriteSettings("ffffffffffffffffffffffffffffffff");
  SdkFuc::Init();
  Got got;
  SdkFuc::VqLogin("player-3", Into(got));
  ASSERT_TRUE(StepUntil([&] { return got.calls > 0; }));
  EXPECT_EQ(got.code, 2);
  EXPECT_EQ(got.text, "错误的签名");
  // The refused answer must not touch the stored sign-in: both ids are still those of the first,
  // accepted one.
  EXPECT_EQ(Sdk::VelmoraServices::Instance().UserIdForTesting(), userid);
  EXPECT_EQ(Sdk::VelmoraServices::Instance().TokenIdForTesting(), token);
  EXPECT_EQ(console.Count(engine::LogType::Error, "CheckErrcode : code = 4003, Msg = 错误的签名"), 1u);
  EXPECT_EQ(
      console.Count(engine::LogType::Error, "PostJson:Url=" + service_->BaseUrl() + "/api/User/Login,data={"),
      1u);
  // The failed request is logged with its data, so the captured lines are searched to show that
  // the first host's signing key is in none of them.
  for (const auto& line : console.Lines())
    EXPECT_EQ(line.message.find(accounttest::kGameKey), std::string::npos);
}

TEST_F(FacadeTest, ManyResultsFromManyJavaThreadsAreNeitherLostNorDoubled) {
  const auto mainThread = std::this_thread::get_id();
  std::multiset<std::string> got;
  bool offMain = false;
  Sdk::IJavaCallback<std::string> callback([&](int code, const std::string& text) {
    // Runs on the Java threads and only forwards. `text` is captured by value because the action
    // runs after this call has returned. `got` and `offMain` need no lock, since they are touched
    // only by the actions on the main thread.
    SdkFuc::RunMain([&, text] {
      offMain |= std::this_thread::get_id() != mainThread;
      got.insert(text);
    });
  });
  SdkFuc::Init();
  StepFrames(1);
  const int kThreads = 8, kCalls = 500;
  JavaClass callers = JavaClass::Find("org.wrenfel.facadetest.Callers");
  // Returns once the calls have been made, so 8 * 500 = 4000 actions are waiting when the single
  // frame is stepped.
  callers.CallStatic("callFromThreads", callback.Proxy(), kThreads, kCalls);
  EXPECT_TRUE(got.empty());
  StepFrames(1);
  EXPECT_EQ(got.size(), static_cast<std::size_t>(kThreads * kCalls)) << "all of them in the one frame";
  // And while the main thread steps frames.
  got.clear();
  // Returns while the threads are still calling, so posts and frames overlap. The extra frame
  // after the loop picks up what was posted after the last frame inside it.
  auto running = callers.CallStatic<engine::java::JavaObject>("start", callback.Proxy(), kThreads, kCalls);
  while (running.Call<bool>("isAlive")) StepFrames(1);
  StepFrames(1);
  EXPECT_EQ(got.size(), static_cast<std::size_t>(kThreads * kCalls));
  // Texts have the form "thread-index". Steps of 97 sample the indices 0, 97, ... 485, six for
  // each of the eight threads.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kCalls; i += 97)
      EXPECT_EQ(got.count(std::to_string(t) + "-" + std::to_string(i)), 1u);
  // A set drops repeats, so equal sizes mean that the 4000 texts all differ. Together with the
  // count above, that rules out one lost result being hidden by another that came twice.
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << "none twice";
  EXPECT_FALSE(offMain);
}

}  // namespace

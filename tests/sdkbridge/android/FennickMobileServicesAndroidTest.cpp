// The Android backend services against the real JVM and the stand-in ApiManager: each request's
// one Java call with its converted arguments, the set-up that binds the class and makes only the
// services receiver, a reply reaching the receiver's event in the frame loop, and a Java
// exception reaching the caller.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/java/JavaError.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Player.h"
#include "sdkbridge/FennickMobileServices.h"
#include "tests/sdkbridge/android/AndroidBridgeSupport.h"

namespace {

using bridgetest::AndroidBridgeTest;
using nlohmann::json;
using S = FennickMobileServices;

constexpr const char* kApi = "com.velmora.api.ApiManager";

std::size_t ObjectsNamed(const std::string& name) {
  std::size_t count = 0;
  for (engine::Object* object : engine::AllObjects())
    if (object->Name() == name) ++count;
  return count;
}

struct Request {
  const char* name;
  std::function<void()> run;
  const char* method;
  json args;
};

std::vector<Request> Requests() {
  return {
      {"_configSync", [] { S::_configSync("1.2.0", 7); }, "configSync", {"1.2.0", 7}},
      // The channel goes as its decimal text, never as a number.
      {"_channelPayGetAppVersion 3",
       [] { S::_channelPayGetAppVersion(3); },
       "channelPayGetAppVersion",
       {"3"}},
      {"_channelPayGetAppVersion -2",
       [] { S::_channelPayGetAppVersion(-2); },
       "channelPayGetAppVersion",
       {"-2"}},
      {"_userLogin",
       [] { S::_userLogin("id-1", 2, "Ann", "icon.png"); },
       "userLogin",
       {"id-1", 2, "Ann", "icon.png"}},
      {"_userSync", [] { S::_userSync("{\"a\":1}", 11); }, "userSync", {"{\"a\":1}", 11}},
      {"_userHeartbeat", [] { S::_userHeartbeat(); }, "userHeartbeat", json::array()},
      {"_userUploadScore",
       [] { S::_userUploadScore(10, "tenth", "rank-1"); },
       "userUploadScore",
       {10, "tenth", "rank-1"}},
      {"_userGetUserRank", [] { S::_userGetUserRank("rank-1"); }, "userGetUserRank", {"rank-1"}},
      {"_getActivitiesWithChannel",
       [] { S::_getActivitiesWithChannel("0", "CN"); },
       "getActivitiesWithChannel",
       {"0", "CN"}},
      {"_getGameAnoncementsWithChannel",
       [] { S::_getGameAnoncementsWithChannel("3", "2.0", "CN"); },
       "gameAnoncementsWithChannel",
       {"3", "2.0", "CN"}},
      {"_Serverinfo", [] { S::_Serverinfo(); }, "Serverinfo", json::array()},
      {"_FeedBackSubmit",
       [] { S::_FeedBackSubmit("it broke", "a@b.c", "doc"); },
       "feedbackSubmit",
       {"it broke", "a@b.c", "doc"}},
      // The dictionary goes as compact JSON in its own order; none at all as "null".
      {"_GameInfoUpload",
       [] {
         S::_GameInfoUpload(LabelDictionary{{"level", "3"}, {"say", "\"hi\""}});
       },
       "gameInfoUpload",
       {R"({"level":"3","say":"\"hi\""})"}},
      {"_GameInfoUpload empty", [] { S::_GameInfoUpload(LabelDictionary{}); }, "gameInfoUpload", {"{}"}},
      {"_GameInfoUpload none", [] { S::_GameInfoUpload(std::nullopt); }, "gameInfoUpload", {"null"}},
  };
}

TEST_F(AndroidBridgeTest, EachServicesRequestMakesItsOneJavaCallWithItsArgumentsAndNoLine) {
  [[maybe_unused]] S services;
  bridgetest::DebugSwitch::Set(true);
  for (const Request& request : Requests()) {
    SCOPED_TRACE(request.name);
    ClearRecords();
    request.run();
    EXPECT_EQ(Calls(), json::array({Call(kApi, request.method, request.args)}));
    EXPECT_EQ(TakeLines(), std::vector<std::string>{});
  }
}

TEST_F(AndroidBridgeTest, TheServicesSetUpRunsOnceBeforeTheFirstRequestAndMakesOnlyItsReceiver) {
  ASSERT_EQ(FennickMobileServicesManger::Instance(), nullptr);
  S::InitializeServices();  // does nothing, and requests do not need it
  EXPECT_EQ(engine::FindObject("FennickMobileServices"), nullptr);

  S::_userHeartbeat();
  FennickMobileServicesManger* receiver = FennickMobileServicesManger::Instance();
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(engine::FindObject("FennickMobileServices"), &receiver->GetObject());
  EXPECT_EQ(engine::FindObject("FennickMobile"), nullptr);

  S::_userHeartbeat();
  [[maybe_unused]] S services;
  EXPECT_EQ(FennickMobileServicesManger::Instance(), receiver);
  EXPECT_EQ(ObjectsNamed("FennickMobileServices"), 1u);
  EXPECT_EQ(CallsOf("userHeartbeat").size(), 2u);
}

TEST_F(AndroidBridgeTest, AServicesReplyReachesTheReceiversEventInTheFrameLoop) {
  S::_configSync("1.0.0", 0);
  std::vector<std::string> replies;
  FennickMobileServicesManger::Instance()->ConfigSyncResponsesEvent +=
      [&](const std::string& text) { replies.push_back(text); };
  // Without a backend the stand-in answers with its failure text, which passes unchanged.
  ASSERT_TRUE(StepUntil([&] { return !replies.empty(); }, "the ConfigSync reply"));
  EXPECT_EQ(json::parse(replies.at(0)), json({{"code", -1}, {"msg", "the backend is not configured"}}));
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"ConfigSync"});
}

TEST_F(AndroidBridgeTest, AJavaExceptionInAServicesRequestReachesTheCallerAndNoReplyFollows) {
  // A backend address that Java cannot parse fails inside the request, before anything is sent.
  Configure({{"api.baseUrl", "http://not a host/"}});
  engine::java::JavaClass::Find("com.velmora.core.VelmoraSdk")
      .CallStatic("initApi", std::string("game-1"), std::string("secret-1"),
                  engine::java::Player::CurrentActivity());
  ClearRecords();
  try {
    S::_userGetUserRank("rank-1");
    FAIL() << "no error";
  } catch (const engine::java::JavaException& e) {
    EXPECT_EQ(e.JavaClassName(), "java.lang.IllegalArgumentException");
  }
  EXPECT_EQ(CallsOf("userGetUserRank").size(), 1u);
  EXPECT_EQ(Sent(), json::array());
  // The set-up had finished before the call: the next request goes straight to Java again.
  EXPECT_THROW(S::_userHeartbeat(), engine::java::JavaException);
  EXPECT_EQ(ObjectsNamed("FennickMobileServices"), 1u);
}

}  // namespace

// The bridge's message receiver: every message's log line and event, the readiness dictionary,
// failing subscribers, and the receiver's own life.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "BridgeTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/MessageQueue.h"
#include "engine/core/Scenes.h"
#include "sdkbridge/FennickMobileServicesBase.h"

namespace {

using bridgetest::Calls;
using bridgetest::Record;
using M = FennickMobileManger;

// Drives the bridge's receiver the way the Java side does: a message goes into the queue under an
// object name, the next engine step delivers it to the method of that name, and that method may
// write lines and raises an event. Recorders subscribed to the events turn their arguments into
// texts that the tests compare. Simple messages are rows of one table, each giving the name to
// post, the event to listen to and the expected result, and several tests walk through it. The
// readiness message is tested apart, because its text is parsed into a dictionary. The remaining
// tests cover failing subscribers, direct raising, and the creation, survival and replacement of
// the receivers.
struct MessageCase {
  // Used both as the name to post and as the method name that the receiver must know.
  const char* message;
  // Hides the event's argument types, which differ from row to row, so that all rows fit into one
  // table.
  std::function<void(M&, Calls&)> subscribe;
  std::vector<std::string> lines;  // with one subscriber
  // Arguments are joined by a bar, so "t||1" stands for the text, an empty text and the amount 1,
  // and "t|" for the text followed by an empty one.
  std::string call;                // the subscriber's arguments for the text "t"
};

// The argument types are deduced from the event, so a row only has to name the member.
template <class... Args>
std::function<void(M&, Calls&)> On(Wrenfel::Event<Args...> M::*event) {
  // The pointer to the event is captured by value, and the receiver is supplied later. The list of
  // calls is held by reference in the subscription, so it has to live until the last message is
  // delivered.
  return [event](M& receiver, Calls& calls) { Record(receiver, event, calls); };
}

// Every message but hasRewardedVideo, which has its own tests; each is sent the text "t".
const std::vector<MessageCase>& Cases() {
  // Built on first use and shared by the tests that walk through it, so it must stay constant.
  static const std::vector<MessageCase> cases = {
      // Ad messages that carry the Java text.
      {"bannerDidLoadAd", On(&M::MOnAdLoadedEvent), {"_bannerDidLoadAd"}, "t|0"},
      {"bannerDidFailToLoadWithMsg", On(&M::MOnAdFailedEvent), {"_bannerDidFailToLoadWithMsg"}, "t|"},
      {"bannerDidReceiveTapEvent", On(&M::MOnAdClickedEvent), {"_bannerDidReceiveTapEvent"}, "t"},
      {"interstitialDidLoadAd", On(&M::MOnInterstitialLoadedEvent), {"_interstitialDidLoadAd"}, "t"},
      {"interstitialDidFailToLoadWithMsg",
       On(&M::MOnInterstitialFailedEvent),
       {"_interstitialDidFailToLoadWithMsg"},
       "t|"},
      {"interstitialDidReceiveTapEvent",
       On(&M::MOnInterstitialClickedEvent),
       {"_interstitialDidReceiveTapEvent"},
       "t"},
      {"interstitialDidAppear", On(&M::MOnInterstitialShownEvent), {"_interstitialDidAppear"}, "t"},
      {"interstitialDidDisappear", On(&M::MOnInterstitialDismissedEvent), {"_interstitialDidDisappear"}, "t"},
      {"rewardedVideoDidLoadAd", On(&M::MOnRewardedVideoLoadedEvent), {"_rewardedVideoDidLoadAd"}, "t"},
      {"rewardedVideoDidFailToLoadWithMsg",
       On(&M::MOnRewardedVideoFailedEvent),
       {"_rewardedVideoDidFailToLoadWithMsg"},
       "t|"},
      {"rewardedVideoDidReceiveTapEvent",
       On(&M::MOnRewardedVideoClickedEvent),
       {"_rewardedVideoDidReceiveTapEvent"},
       "t"},
      {"rewardedVideoDidAppear", On(&M::MOnRewardedVideoShownEvent), {"_rewardedVideoDidAppear"}, "t"},
      // The closing message writes the reward message's line.
      {"rewardedVideoDidDisappear",
       On(&M::MOnRewardedVideoClosedEvent),
       {"_rewardedVideoAdShouldReward"},
       "t"},
      {"rewardedVideoAdShouldReward",
       On(&M::MOnRewardedVideoReceivedRewardEvent),
       {"_rewardedVideoAdShouldReward"},
       "t||1"},
      {"rewardedInterstitialDidLoadAd",
       On(&M::MOnRewardedInterstitialLoadedEvent),
       {"_rewardedInterstitialDidLoadAd"},
       "t"},
      {"rewardedInterstitialDidFailToLoadWithMsg",
       On(&M::MOnRewardedInterstitialFailedEvent),
       {"_rewardedInterstitialDidFailToLoadWithMsg"},
       "t|"},
      {"rewardedInterstitialDidAppear",
       On(&M::MOnRewardedInterstitialShownEvent),
       {"_rewardedInterstitialDidAppear"},
       "t"},
      {"rewardedInterstitialDidDisappear",
       On(&M::MOnRewardedInterstitialClosedEvent),
       {"_rewardedInterstitialDidDisappear"},
       "t"},
      {"rewardedInterstitialAdShouldReward",
       On(&M::MOnRewardedInterstitialReceivedRewardEvent),
       {"_rewardedInterstitialAdShouldReward--t", "EmitRewardedInterstitialAdShouldReward"},
       "t||1"},
      {"rewardedInterstitialAdDidFailToPlayWithMsg",
       On(&M::MOnRewardedInterstitialFailedToPlayEvent),
       {"_rewardedInterstitialAdDidFailToPlayWithMsg"},
       "t|"},
      {"appOpenAdDidLoad",
       On(&M::MOnAppOpenAdLoadedEvent),
       {"_appOpenAdDidLoad--t", "MOnAppOpenAdLoadedEvent"},
       "t"},
      {"appOpenAdDidFailToLoad",
       On(&M::MOnAppOpenAdFailedEvent),
       {"_appOpenAdDidFailToLoad--t", "MOnAppOpenAdFailedEvent"},
       "t|"},
      {"appOpenAdDidAppear",
       On(&M::MOnAppOpenAdShownEvent),
       {"_appOpenAdDidAppear--t", "MOnAppOpenAdShownEvent"},
       "t"},
      {"appOpenAdDidDisappear",
       On(&M::MOnAppOpenAdClosedEvent),
       {"_appOpenAdDidDisappear--t", "MOnAppOpenAdClosedEvent"},
       "t"},
      // Ad messages with a fixed text: the failures pass theirs, the others ignore it.
      {"onBannerLoaded", On(&M::MOnAdLoadedEvent), {"Android_onBannerLoaded"}, "Android_onBannerLoaded|0"},
      {"onBannerFailed", On(&M::MOnAdFailedEvent), {"Android_onBannerFailed"}, "t|"},
      {"onBannerClicked", On(&M::MOnAdClickedEvent), {"Android_onBannerClicked"}, "Android_onBannerClicked"},
      {"onInterstitialLoaded",
       On(&M::MOnInterstitialLoadedEvent),
       {"Android_onInterstitialLoaded"},
       "Android_onInterstitialLoaded"},
      {"onInterstitialFailed", On(&M::MOnInterstitialFailedEvent), {"Android_onInterstitialFailed"}, "t|"},
      {"onInterstitialShown",
       On(&M::MOnInterstitialShownEvent),
       {"Android_onInterstitialShown"},
       "Android_onInterstitialShown"},
      {"onInterstitialClicked",
       On(&M::MOnInterstitialClickedEvent),
       {"Android_onInterstitialClicked"},
       "Android_onInterstitialClicked"},
      {"onInterstitialDismissed",
       On(&M::MOnInterstitialDismissedEvent),
       {"Android_onInterstitialDismissed"},
       "Android_onInterstitialDismissed"},
      // Raised without the prefix that its line has.
      {"onRewardedVideoLoadSuccess",
       On(&M::MOnRewardedVideoLoadedEvent),
       {"Android_onRewardedVideoLoadSuccess"},
       "onRewardedVideoLoadSuccess"},
      {"onRewardedVideoLoadFailure",
       On(&M::MOnRewardedVideoFailedEvent),
       {"Android_onRewardedVideoLoadFailure"},
       "t|"},
      {"onRewardedVideoClicked",
       On(&M::MOnRewardedVideoClickedEvent),
       {"Android_onRewardedVideoClicked"},
       "Android_onRewardedVideoClicked"},
      {"onRewardedVideoClosed",
       On(&M::MOnRewardedVideoClosedEvent),
       {"Android_onRewardedVideoClosed"},
       "Android_onRewardedVideoClosed"},
      {"onRewardedVideoCompleted",
       On(&M::MOnRewardedVideoReceivedRewardEvent),
       {"Android_onRewardedVideoCompleted"},
       "Android_onRewardedVideoCompleted||1"},
      {"onRewardedVideoStarted",
       On(&M::MOnRewardedVideoShownEvent),
       {"Android_onRewardedVideoStarted"},
       "Android_onRewardedVideoStarted"},
      // Result messages: no line, the text unchanged.
      {"loginDidComplete", On(&M::MloginDidCompleteEvent), {}, "t"},
      {"onGetADID", On(&M::MGetADIDEvent), {}, "t"},
      {"ConversionData", On(&M::MOnConversionDataEvent), {}, "t"},
      {"ImpressionData", On(&M::MOnImpressionDataEvent), {}, "t"},
      {"loginUseGoogleDidComplete", On(&M::MloginUseGoogleEvent), {}, "t"},
      {"loginUseFacebookDidComplete", On(&M::MloginUseFacebookEvent), {}, "t"},
      {"feedBackSubmitComplected", On(&M::MfeedBackSubmitEvent), {}, "t"},
      {"webviewDidOpen", On(&M::MWebviewOpenEvent), {}, "t"},
      {"webviewDidClose", On(&M::MWebviewCloseEvent), {}, "t"},
      {"loginGame", On(&M::MloginGameEvent), {}, "t"},
      {"loadGame", On(&M::MloadGameEvent), {}, "t"},
      {"saveGame", On(&M::MsaveGameEvent), {}, "t"},
      {"deleteGame", On(&M::MdeleteGameEvent), {}, "t"},
      {"loadAllGame", On(&M::MloadAllGameEvent), {}, "t"},
      {"resolveConflictGame", On(&M::MresolveConflictGameEvent), {}, "t"},
      {"PlayerLeaderboardScore", On(&M::MPlayerLeaderboardScoreEvent), {}, "t"},
      {"downLoadHighScore", On(&M::MPlayerLeaderboardScoreEvent), {}, "t"},
      {"facebookShareComplete", On(&M::MShareCompleteEvent), {}, "t"},
      {"facebookUploadComplete", On(&M::MFacebookUploadCompleteEvent), {}, "t"},
      {"facebookFriendFinderResult", On(&M::MFacebookFriendFinderResultEvent), {}, "t"},
      {"signOut", On(&M::MOnGoogleSignOutEvent), {}, "t"},
      {"facebookLoginDeleteResult", On(&M::MFacebookLoginDeleteResultEvent), {}, "t"},
  };
  return cases;
}

class FennickMobileMangerTest : public bridgetest::BridgeTest {
 protected:
  // Creates the receiver if there is none and discards the lines written so far. Tests therefore
  // call it before they send anything.
  M& Receiver() {
    FennickMobileBase::InitManager();
    TakeLines();
    return *M::Instance();
  }
  // Posting only queues the message; the step delivers it, so the event has been raised by the
  // time this returns. Each call also moves the engine on by a frame.
  void Send(const std::string& message, const std::string& text) {
    engine::MessageQueue::Post("FennickMobile", message, text);
    engine::Engine::Step();
  }
};

TEST_F(FennickMobileMangerTest, EveryMessageWritesItsLinesAndRaisesItsEventInTheNextFrame) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.message);
    // Gives each row a fresh receiver, so no subscription from an earlier row can record a second
    // call.
    engine::testing::ResetEngine();
    M& receiver = Receiver();
    Calls calls;
    c.subscribe(receiver, calls);
    engine::MessageQueue::Post("FennickMobile", c.message, "t");
    // Posting must not call the receiver directly. The event belongs to the step that follows,
    // even though nothing else is waiting.
    EXPECT_TRUE(calls.empty());
    engine::Engine::Step();
    // The complete list is compared, so an extra line fails the row just as a missing one does,
    // and rows with an empty list demand silence.
    EXPECT_EQ(TakeLines(), c.lines);
    EXPECT_EQ(calls, Calls{c.call});
    EXPECT_EQ(Count(engine::LogType::Warning), 0u);
    EXPECT_EQ(Count(engine::LogType::Error), 0u);
  }
}

TEST_F(FennickMobileMangerTest, ReceivesExactlyTheSixtyOneMessageNames) {
  M& receiver = Receiver();
  // A set counts a repeated name once, so reaching 61 takes sixty different names from the table
  // besides this one.
  std::set<std::string> names{"hasRewardedVideo"};
  for (const auto& c : Cases()) {
    names.insert(c.message);
    EXPECT_TRUE(receiver.HasMethod(c.message)) << c.message;
  }
  EXPECT_EQ(names.size(), 61u);
  EXPECT_TRUE(receiver.HasMethod("hasRewardedVideo"));
  // Raising operations are for the editor implementation, not for messages.
  EXPECT_FALSE(receiver.HasMethod("EmitAdLoadedEvent"));
}

// Some messages write a second line next to raising their event. With nobody subscribed that line
// is missing, so its presence in a log tells that someone was listening.
TEST_F(FennickMobileMangerTest, WithoutSubscribersOnlyTheFirstLineIsWrittenAndNothingIsKept) {
  M& receiver = Receiver();
  Send("appOpenAdDidLoad", "ad");
  Send("rewardedInterstitialAdShouldReward", "r");
  Send("interstitialDidLoadAd", "i");
  EXPECT_EQ(TakeLines(),
            (std::vector<std::string>{"_appOpenAdDidLoad--ad", "_rewardedInterstitialAdShouldReward--r",
                                      "_interstitialDidLoadAd"}));
  Calls calls;
  // Subscribing after the delivery must not replay it: an event without listeners is gone.
  Record(receiver, &M::MOnInterstitialLoadedEvent, calls);
  engine::Engine::Step();
  EXPECT_TRUE(calls.empty());
}

TEST_F(FennickMobileMangerTest, RepeatedMessagesRaiseInArrivalOrderAndTextsPassUnchanged) {
  M& receiver = Receiver();
  Calls calls;
  Record(receiver, &M::MPlayerLeaderboardScoreEvent, calls);
  // The same list is subscribed twice, so every delivered message leaves two equal entries.
  Record(receiver, &M::MPlayerLeaderboardScoreEvent, calls);
  // An empty text is still delivered and raised as such; it isn't taken for a missing message.
  engine::MessageQueue::Post("FennickMobile", "PlayerLeaderboardScore", "");
  engine::MessageQueue::Post("FennickMobile", "downLoadHighScore", "{\"score\": 7}\n");
  engine::Engine::Step();
  // The entries come in pairs: both subscribers hear the first message before the second is
  // delivered. Two different message names feed this one event, and the trailing newline survives.
  EXPECT_EQ(calls, (Calls{"", "", "{\"score\": 7}\n", "{\"score\": 7}\n"}));
}

TEST_F(FennickMobileMangerTest, AFailingSubscriberEndsThatMessageOnly) {
  M& receiver = Receiver();
  Calls calls;
  // Subscribed first, so its exception keeps the recorder added next from hearing the same
  // message, and "a" never appears.
  receiver.MloadGameEvent += [](const std::string&) { throw std::runtime_error("subscriber broke"); };
  Record(receiver, &M::MloadGameEvent, calls);
  Record(receiver, &M::MsaveGameEvent, calls);
  engine::MessageQueue::Post("FennickMobile", "loadGame", "a");
  engine::MessageQueue::Post("FennickMobile", "saveGame", "b");
  engine::Engine::Step();
  // The saving message was waiting in the same frame and is still delivered, so the exception is
  // caught per message and doesn't end the whole queue.
  EXPECT_EQ(calls, Calls{"b"});
  EXPECT_EQ(console_.Count(engine::LogType::Exception, "subscriber broke"), 1u);
}

TEST_F(FennickMobileMangerTest, TheReadinessTextIsParsedIntoADictionary) {
  M& receiver = Receiver();
  std::vector<std::optional<M::Dictionary>> raised;
  // Stores a copy, because the values are examined after the step has returned. The optional keeps
  // "no dictionary" apart from an empty one.
  receiver.MhasRewardedVideoEvent += [&](const std::optional<M::Dictionary>& d) { raised.push_back(d); };
  Send("hasRewardedVideo",
       R"({"video":true,"count":2,"ratio":0.5,"name":"x","gone":null,"ids":[1,"a"],"sub":{"k":1}})");
  ASSERT_EQ(raised.size(), 1u);
  ASSERT_TRUE(raised[0].has_value());
  const M::Dictionary& d = *raised[0];
  EXPECT_EQ(d.size(), 7u);
  EXPECT_TRUE(d.at("video").get<bool>());
  // Number kinds are kept: 2 arrives as an integer and 0.5 as a floating-point value, so a reader
  // has to ask for the matching kind.
  EXPECT_TRUE(d.at("count").is_number_integer());
  EXPECT_EQ(d.at("count").get<std::int64_t>(), 2);
  EXPECT_TRUE(d.at("ratio").is_number_float());
  EXPECT_EQ(d.at("name"), "x");
  // A JSON null stays in the dictionary as an entry; that is why the size above is 7 and not 6.
  EXPECT_TRUE(d.at("gone").is_null());
  EXPECT_TRUE(d.at("ids").is_array());
  EXPECT_TRUE(d.at("sub").is_object());
  raised.clear();
  Send("hasRewardedVideo", "{}");
  ASSERT_EQ(raised.size(), 1u);
  // An empty object yields a dictionary without entries, unlike the texts of the next test, which
  // yield no dictionary at all.
  ASSERT_TRUE(raised[0].has_value());
  EXPECT_TRUE(raised[0]->empty());
  EXPECT_EQ(Count(engine::LogType::Error), 0u);
  // A successful readiness message is silent, unlike the ad messages in the table.
  EXPECT_TRUE(TakeLines().empty());
}

// Whatever the text, the event is raised exactly once, so a subscriber waiting for an answer
// always gets one here. An empty optional means the text held no object.
TEST_F(FennickMobileMangerTest, ReadinessTextsThatAreNoObjectGiveNoDictionary) {
  M& receiver = Receiver();
  struct Case {
    const char* text;
    bool errorLine;  // only a text that is not JSON at all is reported
  };
  // Valid JSON of another kind passes without a report, and so does the empty text. Text after a
  // complete object, an object cut short and bytes that are not UTF-8 are each reported once.
  const Case cases[] = {
      {"", false},           {"[1]", false},     {"true", false},           {"\"s\"", false},
      {"3", false},          {"null", false},    {"{\"a\":", true},         {"{oops}", true},
      {"{} trailing", true}, {"\xff\xfe", true}, {"[[[[[[[[[[[[[[[[", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    console_.Clear();
    std::vector<std::optional<M::Dictionary>> raised;
    // Adding a subscriber returns the number that removes it again.
    int id = receiver.MhasRewardedVideoEvent +=
        [&](const std::optional<M::Dictionary>& d) { raised.push_back(d); };
    Send("hasRewardedVideo", c.text);
    // The handler refers to a list that ends with this round. Left subscribed, it would write to a
    // dead object in the next one.
    receiver.MhasRewardedVideoEvent -= id;
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_FALSE(raised[0].has_value());
    EXPECT_EQ(Count(engine::LogType::Error), c.errorLine ? 1u : 0u);
    // The parse failure is reported as an error line and not let out of the message method as an
    // exception.
    EXPECT_EQ(Count(engine::LogType::Exception), 0u);
  }
  // Parsed (and reported) with nobody listening too.
  console_.Clear();
  // All subscribers have been removed by now, yet the broken text is still reported, so parsing
  // doesn't depend on anyone listening.
  Send("hasRewardedVideo", "{oops}");
  EXPECT_EQ(console_.Count(engine::LogType::Error, "hasRewardedVideo"), 1u);
}

TEST_F(FennickMobileMangerTest, DeeplyNestedReadinessTextsNeitherOverflowNorFail) {
  M& receiver = Receiver();
  std::vector<std::size_t> sizes;
  // Only the size is noted, which avoids copying such a deep value in the test itself. 0 stands
  // for no dictionary.
  receiver.MhasRewardedVideoEvent +=
      [&](const std::optional<M::Dictionary>& d) { sizes.push_back(d ? d->size() : 0); };
  // Deep enough that handling each level by a nested function call could exhaust the stack, be it
  // while parsing or while releasing the value.
  const std::size_t depth = 200000;
  Send("hasRewardedVideo", "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}");
  Send("hasRewardedVideo", "{\"a\":" + std::string(depth, '['));
  // The first text closes all its brackets and gives one key, so 1. The second never closes them,
  // so it gives no dictionary and accounts for the single error below.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(Count(engine::LogType::Error), 1u);
}

// The raising operations skip the message methods and thus their lines, with the one exception
// tested at the end.
TEST_F(FennickMobileMangerTest, RaisingOperationsPassTheTextOnWithoutLines) {
  M& receiver = Receiver();
  Calls calls;
  Record(receiver, &M::MOnRewardedVideoLoadedCacheEvent, calls);
  Record(receiver, &M::MOnRewardedVideoExpiredEvent, calls);
  Record(receiver, &M::MOnRewardedVideoFailedToPlayEvent, calls);
  Record(receiver, &M::MOnRewardedInterstitialReceivedRewardEvent, calls);
  // This text looks like JSON but is handed on as it stands; only the readiness message is parsed.
  receiver.EmitRewardedVideoLoadedCacheEvent("{\"not\":\"parsed\"}");
  receiver.EmitRewardedVideoExpiredEvent("e");
  receiver.EmitRewardedVideoFailedToPlayEvent("f");
  EXPECT_TRUE(TakeLines().empty());
  receiver.EmitRewardedInterstitialAdShouldReward("r");
  // This operation writes its own line. It is the second of the two lines in the table's row for
  // the same reward, where the message method wrote the first.
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"EmitRewardedInterstitialAdShouldReward"});
  // The failure gains an empty second text and the reward an empty text and the amount 1, just as
  // when a message raises them.
  EXPECT_EQ(calls, (Calls{"{\"not\":\"parsed\"}", "e", "f|", "r||1"}));
}

TEST_F(FennickMobileMangerTest, InitManagerCreatesOnlyTheMissingReceivers) {
  // Called on the services side alone, this must create only that side's receiver, as the two
  // checks below confirm.
  FennickMobileServicesBase::InitManager();
  ASSERT_NE(engine::FindObject("FennickMobileServices"), nullptr);
  EXPECT_EQ(engine::FindObject("FennickMobile"), nullptr);
  auto* services = FennickMobileServicesManger::Instance();
  FennickMobileBase::InitManager();
  // The repeated call has to find the existing receiver; a second object would show in the count
  // at the end.
  FennickMobileBase::InitManager();
  EXPECT_EQ(FennickMobileServicesManger::Instance(), services);
  ASSERT_NE(M::Instance(), nullptr);
  EXPECT_EQ(&M::Instance()->GetObject(), engine::FindObject("FennickMobile"));
  std::size_t objects = engine::AllObjects().size();
  EXPECT_EQ(objects, 2u);
}

TEST_F(FennickMobileMangerTest, ReceiversSurviveSceneLoadsAndOnlyTheFirstIsRecorded) {
  engine::Scenes::Register("Next", [] {});
  M& first = Receiver();
  // Created while the first is recorded, so it works as a component of its own object but doesn't
  // take over as the instance.
  auto* second = engine::Object::Create("Other")->AddComponent<M>();
  EXPECT_EQ(M::Instance(), &first);
  Calls heard;
  Record(first, &M::MGetADIDEvent, heard);
  Calls secondHeard;
  Record(*second, &M::MGetADIDEvent, secondHeard);
  // Messages are addressed by object name, so this one reaches the second receiver although it is
  // not the recorded instance.
  engine::MessageQueue::Post("Other", "onGetADID", "second's");
  // The load is requested after the message was posted, so both are pending in the same step. The
  // message arrives only if its receiver's object survives the scene change.
  engine::Scenes::Load("Next");
  engine::Engine::Step();                     // the message phase comes after the scene load
  EXPECT_EQ(secondHeard, Calls{"second's"});  // each receiver raises its own object's messages
  EXPECT_EQ(M::Instance(), &first);
  Send("onGetADID", "id");
  EXPECT_EQ(heard, Calls{"id"});
  // Once the recorded receiver is gone, a new one records itself.
  engine::DestroyImmediate(&first.GetObject());
  EXPECT_EQ(M::Instance(), nullptr);
  // The destroyed receiver has cleared the record, so this call sees none and creates a new one.
  FennickMobileBase::InitManager();
  EXPECT_NE(M::Instance(), nullptr);
}

TEST_F(FennickMobileMangerTest, PauseAndResumeReachTheFacadeWhichDoesNothingInTheEditor) {
  Receiver();
  // The engine passes pausing and resuming to the receiver, which forwards them to the facade. In
  // the editor both end there without a line, and the check covers warnings and errors as well.
  engine::Engine::Pause(true);
  engine::Engine::Pause(false);
  engine::Engine::Step();
  EXPECT_TRUE(console_.Lines().empty());
}

}  // namespace

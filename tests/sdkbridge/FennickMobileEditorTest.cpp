// The editor implementation: the simulated ad timelines frame by frame, the lines, the fixed
// answers and the operations that do nothing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "BridgeTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "sdkbridge/FennickMobileUtils.h"

namespace {

using bridgetest::Calls;
using M = FennickMobileManger;

// Unlike the Android implementation, the editor has no services-availability query, and its long
// start-up takes no pk.
template <class F>
constexpr bool kHasAvailabilityQuery = requires {
  F::_isGooglePlayServicesAvailable();
};
// Asks whether the start-up call compiles with these argument types. Since the class is a template
// parameter, a call that doesn't fit yields false instead of a compile error, and nothing is ever
// executed.
template <class F, class... Texts>
constexpr bool kStartsWith = requires(Texts... texts) {
  F::InitializeSdk(texts...);
};
static_assert(!kHasAvailabilityQuery<FennickMobile>);
static_assert(
    kStartsWith<FennickMobile, std::string, std::string, std::string, std::string, std::string, std::string>);
// Six texts are accepted above and seven are refused here. Together the two assertions pin the
// parameter count at compile time, so an added overload with a seventh text breaks the build.
static_assert(!kStartsWith<FennickMobile, std::string, std::string, std::string, std::string, std::string,
                           std::string, std::string>);

// Every test starts in frame 1 with the class set-up done, the receiver found and the console
// capture emptied. The simulated ads run as tasks on the receiver, and the watchers stamp each
// event with its frame, so an entry beginning with 2 was raised one frame after a call made at the
// start.
class FennickMobileEditorTest : public bridgetest::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    engine::Engine::Step();              // frame 1; the calls below happen after it, in "frame N" = 1
    FennickMobile::_HasRewardedVideo();  // runs the class set-up
    receiver_ = M::Instance();
    ASSERT_NE(receiver_, nullptr);
    // Discards whatever the set-up wrote, so that the tests can compare complete lists of lines.
    TakeLines();
  }

  // Records "<frame>:<event>:<arguments>" for the events of the simulated ads.
  template <class... Args>
  void Watch(Wrenfel::Event<Args...> M::*event, const std::string& name) {
    (receiver_->*event) += [this, name](Args... args) {
      // An entry is frame, name and the arguments joined by a bar. A reward raised in frame 3 with
      // two empty texts and the amount 1 gives "3:reward:||1".
      log_.push_back(std::to_string(engine::Time::FrameCount()) + ":" + name + ":" +
                     bridgetest::Joined(args...));
    };
  }
  // All watchers append to one list, so the order across different events can be compared as well
  // as their frames.
  void WatchAll() {
    Watch(&M::MOnInterstitialShownEvent, "shown");
    Watch(&M::MOnInterstitialDismissedEvent, "dismissed");
    Watch(&M::MOnInterstitialLoadedEvent, "loaded");
    Watch(&M::MOnRewardedVideoLoadedEvent, "videoLoaded");
    Watch(&M::MOnRewardedVideoShownEvent, "videoShown");
    Watch(&M::MOnRewardedVideoReceivedRewardEvent, "reward");
    Watch(&M::MOnRewardedVideoClosedEvent, "closed");
  }

  // Belongs to the engine, not to the fixture. It must not be used after a test has destroyed the
  // receiver's object or reset the engine.
  M* receiver_ = nullptr;
  Calls log_;
};

// Four calls made in one frame start four independent timelines. Loads finish with one event in
// the next frame, while shows need a second frame for their dismissal, or for their reward and
// closing.
TEST_F(FennickMobileEditorTest, ShowAndLoadCallsRaiseTheirEventsOneAndTwoFramesLater) {
  WatchAll();
  FennickMobile::_ShowInterstitialAd();
  FennickMobile::_LoadInterstitialAd();
  FennickMobile::_LoadRewardedVideoAd();
  FennickMobile::_ShowRewardedVideoAd();
  // The lines are there before any step, so they are written by the calls themselves and not by
  // the tasks.
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"_ShowInterstitialAd", "_LoadInterstitialAd",
                                                   "_LoadRewardedVideoAd", "_ShowRewardedVideoAd"}));
  EXPECT_TRUE(log_.empty());
  engine::Engine::Step();
  // Events of one frame come in the order of the calls. The loads pass their own name as the text,
  // while the shows pass an empty one.
  EXPECT_EQ(log_, (Calls{"2:shown:", "2:loaded:_LoadInterstitialAd", "2:videoLoaded:_LoadRewardedVideoAd",
                         "2:videoShown:"}));
  log_.clear();
  engine::Engine::Step();
  // The reward comes before the closing within the same frame; game code that settles the reward
  // when the ad closes depends on this order.
  EXPECT_EQ(log_, (Calls{"3:dismissed:", "3:reward:||1", "3:closed:"}));
  log_.clear();
  // Runs past the end of both timelines to show that nothing is raised twice and no task is left
  // over.
  engine::Engine::Step(3);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(receiver_->RunningTaskCount(), 0u);
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(FennickMobileEditorTest, TwoShowsInOneFrameNeverMerge) {
  WatchAll();
  FennickMobile::_ShowRewardedVideoAd();
  FennickMobile::_ShowRewardedVideoAd("placement-7");  // the identifier changes nothing
  engine::Engine::Step();
  EXPECT_EQ(log_, (Calls{"2:videoShown:", "2:videoShown:"}));
  log_.clear();
  engine::Engine::Step();
  // Each task completes its whole step before the next one runs, so the pairs stay together:
  // reward and closing of the first show, then those of the second.
  EXPECT_EQ(log_, (Calls{"3:reward:||1", "3:closed:", "3:reward:||1", "3:closed:"}));
}

// The dismissal looks up its subscribers when it is raised in frame 3, not when the show was
// called in frame 1. A handler added during frame 2 is therefore in time.
TEST_F(FennickMobileEditorTest, ASubscriberAddedInTheShownFrameHearsTheDismissal) {
  Calls dismissed;
  receiver_->MOnInterstitialShownEvent += [&](const std::string&) {
    receiver_->MOnInterstitialDismissedEvent += [&](const std::string& s) {
      dismissed.push_back(std::to_string(engine::Time::FrameCount()) + ":" + s);
    };
  };
  FennickMobile::_ShowInterstitialAd();
  engine::Engine::Step();
  EXPECT_TRUE(dismissed.empty());
  engine::Engine::Step();
  EXPECT_EQ(dismissed, Calls{"3:"});
}

TEST_F(FennickMobileEditorTest, AThrowingSubscriberEndsItsStepAndTheStepsAfterIt) {
  // Has to come before the throwing handlers: subscribers run in the order they were added, and a
  // throw keeps later ones from being called.
  WatchAll();
  receiver_->MOnInterstitialShownEvent += [](const std::string&) { throw std::runtime_error("shown broke"); };
  receiver_->MOnRewardedVideoReceivedRewardEvent +=
      [](const std::string&, const std::string&, float) { throw std::runtime_error("reward broke"); };
  FennickMobile::_ShowInterstitialAd();  // returns normally: the failure comes later, in the task
  FennickMobile::_ShowRewardedVideoAd();
  // Frame 2 ends the interstitial's task, so its dismissal never comes. The video's task is
  // separate and goes on to frame 3, where its reward handler throws and the closing is lost.
  engine::Engine::Step(3);
  // The watchers subscribed first still heard what was raised; nothing after a failure happened.
  EXPECT_EQ(log_, (Calls{"2:shown:", "2:videoShown:", "3:reward:||1"}));
  EXPECT_EQ(console_.Count(engine::LogType::Exception, "shown broke"), 1u);
  EXPECT_EQ(console_.Count(engine::LogType::Exception, "reward broke"), 1u);
  // A task that ended by an exception is removed just like one that ran to its end.
  EXPECT_EQ(receiver_->RunningTaskCount(), 0u);
}

TEST_F(FennickMobileEditorTest, PendingResultsSurviveASceneLoad) {
  WatchAll();
  engine::Scenes::Register("Next", [] {});
  FennickMobile::_ShowInterstitialAd();
  // Asked for after the show and carried out before the task's first event could be lost: both
  // events still arrive in frames 2 and 3, because the receiver outlives the scene change.
  engine::Scenes::Load("Next");
  engine::Engine::Step(2);
  EXPECT_EQ(log_, (Calls{"2:shown:", "3:dismissed:"}));
  EXPECT_EQ(M::Instance(), receiver_);
}

TEST_F(FennickMobileEditorTest, WithoutItsReceiverPendingResultsStopAndNewShowsFailAtTheCaller) {
  Calls heard;
  bridgetest::Record(*receiver_, &M::MOnInterstitialShownEvent, heard);
  FennickMobile::_ShowInterstitialAd();
  // Destroying the object takes its waiting tasks along, so the show started above never raises
  // its event.
  engine::DestroyImmediate(&receiver_->GetObject());
  engine::Engine::Step(3);
  EXPECT_TRUE(heard.empty());
  // With no receiver to run the task, the failure is thrown straight at the caller. That differs
  // from a throwing subscriber, which lets the call return and fails later.
  EXPECT_THROW(FennickMobile::_ShowInterstitialAd(), std::logic_error);
  EXPECT_THROW(FennickMobile::_LoadRewardedVideoAd(), std::logic_error);
  // Operations without simulated results go on working.
  EXPECT_TRUE(FennickMobile::_HasRewardedVideo());
}

TEST_F(FennickMobileEditorTest, BannerAndFeedbackPageOnlyWriteLines) {
  Calls banner;
  bridgetest::Record(*receiver_, &M::MOnAdLoadedEvent, banner);
  FennickMobile::_LoadAndShowBannerAd(FennickMobile::AdPosition::BottomCenter, FennickMobile::AdSize::H_90);
  FennickMobile::_LoadAndShowBannerAd(FennickMobile::AdPosition::TopLeft);
  // 42 matches none of the named positions, so the line falls back to the number instead of a
  // name.
  FennickMobile::_LoadAndShowBannerAd(static_cast<FennickMobile::AdPosition>(42));
  FennickMobile::_showFeedBackHtml(std::nullopt);
  FennickMobile::_showFeedBackHtml(LabelDictionary{{"uid", "7"}, {"note", "a \"quoted\"\nline"}});
  engine::Engine::Step(2);
  // The size passed in the first call doesn't appear in its line. The feedback lines are the label
  // JSON followed by ###, and the newline inside the note is escaped, so the entry stays on one
  // line.
  EXPECT_EQ(TakeLines(),
            (std::vector<std::string>{"_LoadAndShowBannerAd--BottomCenter", "_LoadAndShowBannerAd--TopLeft",
                                      "_LoadAndShowBannerAd--42", "null###",
                                      R"({"uid":"7","note":"a \"quoted\"\nline"}###)"}));
  // The banner is not simulated: even after two frames no loaded event has been raised.
  EXPECT_TRUE(banner.empty());
}

TEST_F(FennickMobileEditorTest, DebugLinesShowOnlyWhileDebugLoggingIsOn) {
  FennickMobile::withLogDebug(true);  // does nothing in the editor: debug logging stays off
  FennickMobile::_LoadAppOpenAd();
  FennickMobile::_ShowAppOpenAd();
  FennickMobile::_LoadRewardedInterstitialAd();
  FennickMobile::_ShowRewardedInterstitialAd();
  FennickMobile::_LoginUseGoogleInClient("client");
  // Two frames, the length of a simulated show, give any delayed output time to appear before the
  // check.
  engine::Engine::Step(2);
  EXPECT_TRUE(TakeLines().empty());
  // Sets the flag directly, since the public switch has no effect in the editor. The same five
  // calls now write one line each.
  bridgetest::DebugSwitch::Set(true);
  FennickMobile::_LoadAppOpenAd();
  FennickMobile::_ShowAppOpenAd();
  FennickMobile::_LoadRewardedInterstitialAd();
  FennickMobile::_ShowRewardedInterstitialAd();
  FennickMobile::_LoginUseGoogleInClient("client");
  EXPECT_EQ(TakeLines(),
            (std::vector<std::string>{
                "Fennick->_LoadAppOpenAd", "Fennick->_ShowAppOpenAd", "Fennick->_LoadRewardedInterstitialAd",
                "Fennick->_ShowRewardedInterstitialAd", "Fennick->_LoginUseGoogleInClient"}));
  bridgetest::DebugSwitch::Set(false);
  // The general log call obeys the same flag, and it accepts a number as well as text.
  FennickMobile::FennickLog(3);
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(FennickMobileEditorTest, FixedAnswersAndOperationsThatDoNothing) {
  EXPECT_TRUE(FennickMobile::_HasRewardedVideo());
  EXPECT_TRUE(FennickMobile::_HasRewardedVideo("any"));
  // Taken before the calls and compared at the end, so an operation that quietly creates an engine
  // object is noticed.
  const std::size_t objects = engine::AllObjects().size();
  // No settings asset is needed: the editor's start-up does nothing.
  FennickMobile::InitializeSdk();
  FennickMobile::InitializeSdk("{}", "fb", "af", "um", "ch", "pangle");
  FennickMobile::onPause();
  FennickMobile::onResume();
  FennickMobile::_GetADID();
  FennickMobile::autoLoadAd();
  FennickMobile::_consentInformationReset();
  FennickMobile::_HideBannerAd();
  FennickMobile::_LoginUseGoogle();
  FennickMobile::_LoginUseFacebook();
  FennickMobile::_LogOutFacebook();
  FennickMobile::_LogOutGoogle();
  FennickMobile::_LoginUseAppleSign();
  FennickMobile::_GameLogin();
  FennickMobile::_LoadGame();
  FennickMobile::_LoadGame("slot");
  FennickMobile::_SavedGame("data");
  FennickMobile::_SavedGame("slot", "data");
  FennickMobile::_DeleteGame("slot");
  FennickMobile::_LoadAllGame();
  FennickMobile::_ResolveConflictGame("slot", "data");
  FennickMobile::_ShowLeaderBoard();
  FennickMobile::_ShowLeaderBoard("board", FennickMobile::TimeSpan::TIME_SPAN_WEEKLY);
  FennickMobile::_LoadLeaderBoard("board", FennickMobile::TimeSpan::TIME_SPAN_ALL_TIME);
  // The score is 2 to the power 40, or 1099511627776, which lies beyond the 32-bit range.
  FennickMobile::_SubmitLeaderBoardScore("board", 1LL << 40);
  FennickMobile::_Pay(9.99, 2, 100);
  FennickMobile::_PayItem(1.5, 1, "gem", 3, 0.5);
  FennickMobile::_buyProductEvent(0.99, "product");
  FennickMobile::_Buy("gem", 1, 2);
  FennickMobile::_Use("gem", 1, 2);
  FennickMobile::_Bonus(10, 1);
  FennickMobile::_BonusItem("gem", 1, 2, 3);
  FennickMobile::_StartLevel("1");
  FennickMobile::_FinishLevel("1");
  FennickMobile::_FailLevel("1");
  const LabelDictionary label{{"level", "3"}};
  FennickMobile::_CustomEvent("k", label);
  FennickMobile::_CustomEventFacebook("k", std::nullopt);
  FennickMobile::_CustomEventFirebase("k", label);
  FennickMobile::_CustomEventAppsflyer("k", label);
  FennickMobile::_CustomEventUmeng("k", label);
  FennickMobile::_CustomLogEventFacebook("k", 2.5, label);
  FennickMobile::_VelmoraGameInfo(label);
  FennickMobile::_SetLocalNotification(1, "title", "content", 60);
  FennickMobile::_CancelLocalNotification(1);
  FennickMobile::_CancelAllLocalNotification();
  FennickMobile::_ShareText("text");
  FennickMobile::_ShareImgByFacebook("/tmp/a.png");
  FennickMobile::_openFriendFinderDeepLink();
  FennickMobile::_uploadPhoto("/tmp/a.png");
  FennickMobile::_uploadVideo("/tmp/a.mp4");
  FennickMobile::_FeedBackSubmit("msg", "mail", "doc");
  FennickMobile::_ShowWebView("https://example.invalid/");
  FennickMobile::_Showbbs("board", "user");
  FennickMobile::_ShowBBSWithEmail("board", "a@b.c");
  FennickMobile::_ShowGameRecommendView();
  FennickMobile::launchReview();
  FennickMobile::_hideLoading();
  // The calls could have started tasks, so frames pass before the silence is judged.
  engine::Engine::Step(3);
  // Looks at the whole capture and not just the plain lines, so a warning or an error would fail
  // the test too.
  EXPECT_TRUE(console_.Lines().empty());
  EXPECT_EQ(receiver_->RunningTaskCount(), 0u);
  EXPECT_EQ(engine::AllObjects().size(), objects);
}

TEST_F(FennickMobileEditorTest, TheClassSetUpCreatesBothReceiversBeforeTheFirstOperation) {
  // Undoes the set-up that the fixture has already run, so the constructor below has to run it
  // again. The fixture's receiver pointer is stale from here on, and the test asks for the
  // instance instead.
  engine::testing::ResetEngine();
  FennickMobile facade;  // constructing only runs the set-up
  ASSERT_NE(engine::FindObject("FennickMobile"), nullptr);
  ASSERT_NE(engine::FindObject("FennickMobileServices"), nullptr);
  EXPECT_NE(M::Instance(), nullptr);
  EXPECT_NE(FennickMobileServicesManger::Instance(), nullptr);
  // The engine was empty after the reset, so two objects means one for each receiver and nothing
  // else.
  EXPECT_EQ(engine::AllObjects().size(), 2u);
}

// In the editor the texts are empty and the notch query is false, so callers must treat an empty
// text as an unknown value. The restart call returns and execution simply continues.
TEST_F(FennickMobileEditorTest, DeviceUtilitiesAnswerWithTheirDefaults) {
  EXPECT_EQ(FennickMobileUtils::_GetNetworkType(), "");
  EXPECT_EQ(FennickMobileUtils::_GetDeviceId(), "");
  EXPECT_FALSE(FennickMobileUtils::_HasNotchScreen());
  EXPECT_EQ(FennickMobileUtils::_GetSystemVersion(), "");
  EXPECT_EQ(FennickMobileUtils::_GetSimOperatorByMnc(), "");
  EXPECT_EQ(FennickMobileUtils::_GetModel(), "");
  FennickMobileUtils::_RestartApplication();
  EXPECT_TRUE(console_.Lines().empty());
}

}  // namespace

// The Android bridge against the real JVM and the SDK stand-ins: each operation's Java call with
// its arguments and debug line, the set-up, the start-up, the failures that reach the caller, and
// an ad from load to reward reaching the receiver's events.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/java/JavaError.h"
#include "sdkbridge/FennickMobileContent.h"
#include "sdkbridge/FennickMobileManger.h"
#include "tests/sdkbridge/android/AndroidBridgeSupport.h"

namespace {

using bridgetest::AndroidBridgeTest;
using bridgetest::kActivity;
using nlohmann::json;
using AdPosition = FennickMobileBase::AdPosition;
using AdSize = FennickMobileBase::AdSize;
using TimeSpan = FennickMobileBase::TimeSpan;

constexpr const char* kAds = "com.velmora.advert.VelmoraAdManager";
constexpr const char* kSdk = "com.velmora.core.VelmoraSdk";
constexpr const char* kStats = "com.velmora.statistics.StatisticsManager";
constexpr const char* kNotes = "com.velmora.notification.local.NotificationUtil";
constexpr const char* kGames = "com.velmora.google.GoogleGameManager";
constexpr const char* kLogin = "com.velmora.login.LoginActivity";
constexpr const char* kLoginUtils = "com.velmora.login.LoginUtils";

// One operation of the table: run makes the call, and the other two members are the whole of what
// Java and the console must then hold. An empty calls array or an empty lines list is itself a
// claim, namely that nothing was recorded or written.
struct Row {
  const char* name;
  std::function<void()> run;
  // Three elements to a row also matter to the JSON library: it reads a braced list made up only
  // of pairs that begin with a string as an object, not an array.
  json calls;                      // [[class, method, args], ...]
  std::vector<std::string> lines;  // debug lines, with debug logging on
};

json Expected(const json& rows) {
  json out = json::array();
  for (const auto& r : rows) out.push_back({{"class", r[0]}, {"method", r[1]}, {"args", r[2]}});
  return out;
}

// Shared by the rows that take a dictionary, which Java receives as the text {"level":"3"}. The
// value stays a quoted string although it looks like a number.
const LabelDictionary kLevel = {{"level", "3"}};

// The conversions are pinned by example. BottomCenter with H_90 goes as 5 and 90, the form without
// a size sends 50, and a position without a member, 9, is logged as its number. _Pay(9.99, 2, 100)
// reaches Java as 9.99, 100.0, 2, with the last two swapped. The score 1 << 40 is 1099511627776,
// which shows that no step cuts it to 32 bits. A save without a name sends null, while a
// dictionary that is absent sends the text "null" and an empty one "{}".
std::vector<Row> Operations() {
  using F = FennickMobile;
  // In each row that has it, the activity is the first argument. The games rows that work through
  // the manager also list getInstance, because the bridge asks for it anew in each such operation,
  // whereas the ad manager is fetched once in the set-up and so appears in no ad row.
  const std::string A = kActivity;
  return {
      // Ads
      {"_LoadInterstitialAd",
       [] { F::_LoadInterstitialAd(); },
       {{kAds, "loadInterstitialAd", json::array()}},
       {"Fennick->FennickMobileAndroid:_LoadInterstitialAd"}},
      {"_ShowInterstitialAd",
       [] { F::_ShowInterstitialAd(); },
       {{kAds, "showInterstitialAd", json::array()}},
       {"Fennick->_ShowInterstitialAd"}},
      {"_LoadRewardedInterstitialAd",
       [] { F::_LoadRewardedInterstitialAd(); },
       {{kAds, "loadRewardedInterstitialAd", json::array()}},
       {"Fennick->andorid_LoadRewardedInterstitialAd"}},
      {"_ShowRewardedInterstitialAd",
       [] { F::_ShowRewardedInterstitialAd(); },
       {{kAds, "showRewardedInterstitialAd", json::array()}},
       {"Fennick->andorid_ShowRewardedInterstitialAd"}},
      {"_LoadAppOpenAd",
       [] { F::_LoadAppOpenAd(); },
       {{kAds, "fetchAd", json::array()}},
       {"Fennick->andorid_LoadAppOpenAd"}},
      {"_ShowAppOpenAd",
       [] { F::_ShowAppOpenAd(); },
       {{kAds, "showAdIfAvailable", json::array()}},
       {"Fennick->andorid_ShowAppOpenAd"}},
      {"_LoadRewardedVideoAd",
       [] { F::_LoadRewardedVideoAd(); },
       {{kAds, "loadRewardedVideoAd", json::array()}},
       {"Fennick->FennickMobileAndroid:_LoadRewardedVideoAd"}},
      {"_ShowRewardedVideoAd",
       [] { F::_ShowRewardedVideoAd(); },
       {{kAds, "showRewardedVideoAd", json::array()}},
       {"Fennick->FennickMobileAndroid:_ShowRewardedVideoAd"}},
      {"_ShowRewardedVideoAd(adid)",
       [] { F::_ShowRewardedVideoAd("v9"); },
       {{kAds, "showRewardedVideoAd", {"v9"}}},
       {"Fennick->FennickMobileAndroid:_ShowRewardedVideoAd"}},
      {"_HasRewardedVideo",
       [] { EXPECT_FALSE(F::_HasRewardedVideo()); },
       {{kAds, "hasRewardedVideo", json::array()}},
       {}},
      {"_HasRewardedVideo(adId)",
       [] { EXPECT_FALSE(F::_HasRewardedVideo("v1")); },
       {{kAds, "hasRewardedVideo", {"v1"}}},
       {}},
      {"_LoadAndShowBannerAd(position, size)",
       [] { F::_LoadAndShowBannerAd(AdPosition::BottomCenter, AdSize::H_90); },
       {{kAds, "loadAndShowBannerAd", {5, 90}}},
       {"Fennick->_LoadAndShowBannerAd--BottomCenter"}},
      {"_LoadAndShowBannerAd(position)",
       [] { F::_LoadAndShowBannerAd(AdPosition::TopLeft); },
       {{kAds, "loadAndShowBannerAd", {0, 50}}},
       {"Fennick->_LoadAndShowBannerAd--TopLeft", "Fennick->_LoadAndShowBannerAd--TopLeft"}},
      {"_LoadAndShowBannerAd(no member)",
       [] { F::_LoadAndShowBannerAd(static_cast<AdPosition>(9), AdSize::H_250); },
       {{kAds, "loadAndShowBannerAd", {9, 250}}},
       {"Fennick->_LoadAndShowBannerAd--9"}},
      {"_HideBannerAd", [] { F::_HideBannerAd(); }, {{kAds, "hideBannerAd", json::array()}}, {}},
      {"_GetADID", [] { F::_GetADID(); }, {{kAds, "getADID", {A}}}, {"Fennick->andorid_GetADID"}},
      {"_consentInformationReset",
       [] { F::_consentInformationReset(); },
       {{kAds, "consentInformationReset", json::array()}},
       {"Fennick->_consentInformationReset"}},
      {"autoLoadAd",
       [] { F::autoLoadAd(); },
       {{kAds, "autoLoad", json::array()}},
       {"Fennick->andorid_autoLoadAd"}},
      {"onPause", [] { F::onPause(); }, {{kAds, "onMopubPause", json::array()}}, {}},
      {"onResume", [] { F::onResume(); }, {{kAds, "onMopubResume", json::array()}}, {}},
      // Sign-in and Facebook
      {"_LoginUseGoogle", [] { F::_LoginUseGoogle(); }, {{kLogin, "jump", {A, 1}}}, {}},
      {"_LoginUseGoogleInClient",
       [] { F::_LoginUseGoogleInClient("client-7"); },
       {{kLogin, "jumpGoogle", {A, "client-7"}}},
       {}},
      {"_LoginUseFacebook", [] { F::_LoginUseFacebook(); }, {{kLogin, "jump", {A, 0}}}, {}},
      {"_LogOutGoogle", [] { F::_LogOutGoogle(); }, {{kLoginUtils, "loginOutToGoogle", {A}}}, {}},
      {"_LogOutFacebook",
       [] { F::_LogOutFacebook(); },
       {{kLoginUtils, "loginOutToFacebook", json::array()}},
       {}},
      {"_ShareImgByFacebook",
       [] { F::_ShareImgByFacebook("/p.png"); },
       {{kLogin, "jumpShare", {A, "/p.png"}}},
       {}},
      {"_openFriendFinderDeepLink",
       [] { F::_openFriendFinderDeepLink(); },
       {{kLoginUtils, "openFriendFinderDeepLink", {A}}},
       {}},
      {"_uploadPhoto", [] { F::_uploadPhoto("/a.jpg"); }, {{kLoginUtils, "uploadPhoto", {A, "/a.jpg"}}}, {}},
      {"_uploadVideo", [] { F::_uploadVideo("/a.mp4"); }, {{kLoginUtils, "uploadVideo", {A, "/a.mp4"}}}, {}},
      // Games service
      {"_GameLogin",
       [] { F::_GameLogin(); },
       {{kGames, "getInstance", json::array()}, {kGames, "loginGame", {A}}},
       {}},
      {"_LoadGame",
       [] { F::_LoadGame(); },
       {{kGames, "getInstance", json::array()}, {kGames, "loadGame", {A, nullptr}}},
       {}},
      {"_LoadGame(name)",
       [] { F::_LoadGame("slot"); },
       {{kGames, "getInstance", json::array()}, {kGames, "loadGame", {A, "slot"}}},
       {}},
      {"_SavedGame(data)",
       [] { F::_SavedGame("d"); },
       {{kGames, "getInstance", json::array()}, {kGames, "saveGame", {A, nullptr, "d"}}},
       {}},
      {"_SavedGame(name, data)",
       [] { F::_SavedGame("slot", "d"); },
       {{kGames, "getInstance", json::array()}, {kGames, "saveGame", {A, "slot", "d"}}},
       {}},
      {"_ShowLeaderBoard",
       [] { F::_ShowLeaderBoard(); },
       {{kGames, "getInstance", json::array()}, {kGames, "showLeaderBoard", json::array()}},
       {}},
      {"_ShowLeaderBoard(id, span)",
       [] { F::_ShowLeaderBoard("b", TimeSpan::TIME_SPAN_WEEKLY); },
       {{kGames, "getInstance", json::array()}, {kGames, "showLeaderBoard", {"b", 1}}},
       {}},
      {"_LoadLeaderBoard",
       [] { F::_LoadLeaderBoard("b", TimeSpan::TIME_SPAN_ALL_TIME); },
       {{kGames, "getInstance", json::array()}, {kGames, "loadLeaderBoard", {"b", 2}}},
       {}},
      {"_SubmitLeaderBoardScore",
       [] { F::_SubmitLeaderBoardScore("b", std::int64_t{1} << 40); },
       {{kGames, "getInstance", json::array()},
        {kGames, "submitLeaderBoardScore", {"b", std::int64_t{1} << 40}}},
       {}},
      {"_isGooglePlayServicesAvailable",
       [] { EXPECT_EQ(F::_isGooglePlayServicesAvailable(), 0); },
       {{kGames, "isGooglePlayServicesAvailable", json::array()}},
       {}},
      {"_DeleteGame", [] { F::_DeleteGame("slot"); }, json::array(), {}},
      {"_LoadAllGame", [] { F::_LoadAllGame(); }, json::array(), {}},
      {"_ResolveConflictGame", [] { F::_ResolveConflictGame("slot", "d"); }, json::array(), {}},
      {"_LoginUseAppleSign", [] { F::_LoginUseAppleSign(); }, json::array(), {}},
      // Reports
      {"_Pay", [] { F::_Pay(9.99, 2, 100); }, {{kStats, "pay", {9.99, 100.0, 2}}}, {"Fennick->payEvent"}},
      {"_PayItem",
       [] { F::_PayItem(9.99, 2, "sword", 1, 4.5); },
       {{kStats, "pay", {9.99, "sword", 1, 4.5, 2}}},
       {"Fennick->_PayItem"}},
      {"_buyProductEvent",
       [] { F::_buyProductEvent(1.5, "gems"); },
       {{kStats, "buyProduct", {1.5, "gems"}}},
       {"Fennick->_buyProductEvent"}},
      {"_Buy", [] { F::_Buy("gem", 3, 0.5); }, {{kStats, "buy", {"gem", 3, 0.5}}}, {"Fennick->_Buy"}},
      {"_Use", [] { F::_Use("gem", 2, 0.5); }, {{kStats, "use", {"gem", 2, 0.5}}}, {"Fennick->_Use"}},
      {"_Bonus", [] { F::_Bonus(7.0, 4); }, {{kStats, "bonus", {7.0, 4}}}, {"Fennick->_Bonus"}},
      {"_BonusItem",
       [] { F::_BonusItem("gem", 2, 0.5, 4); },
       {{kStats, "bonus", {"gem", 2, 0.5, 4}}},
       {"Fennick->_BonusItem"}},
      {"_StartLevel",
       [] { F::_StartLevel("L1"); },
       {{kStats, "startLevel", {"L1"}}},
       {"Fennick->_StartLevel"}},
      {"_FinishLevel",
       [] { F::_FinishLevel("L1"); },
       {{kStats, "finishLevel", {"L1"}}},
       {"Fennick->_FinishLevel"}},
      {"_FailLevel", [] { F::_FailLevel("L1"); }, {{kStats, "failLevel", {"L1"}}}, {"Fennick->_FailLevel"}},
      {"_CustomEvent",
       [] { F::_CustomEvent("k", kLevel); },
       {{kStats, "customEvent", {"k", R"({"level":"3"})"}}},
       {"Fennick->_CustomEvent--key"}},
      {"_CustomEvent(no dictionary)",
       [] { F::_CustomEvent("k", std::nullopt); },
       {{kStats, "customEvent", {"k", "null"}}},
       {"Fennick->_CustomEvent--key"}},
      {"_CustomEvent(empty)",
       [] { F::_CustomEvent("k", LabelDictionary{}); },
       {{kStats, "customEvent", {"k", "{}"}}},
       {"Fennick->_CustomEvent--key"}},
      {"_CustomEventFacebook",
       [] { F::_CustomEventFacebook("k", kLevel); },
       {{kStats, "customEventFacebook", {"k", R"({"level":"3"})"}}},
       {"Fennick->_CustomEvent--key"}},
      {"_CustomEventFirebase",
       [] { F::_CustomEventFirebase("k", kLevel); },
       {{kStats, "customEventFirebase", {"k", R"({"level":"3"})"}}},
       {"Fennick->_CustomEvent--key"}},
      {"_CustomEventAppsflyer",
       [] { F::_CustomEventAppsflyer("k", kLevel); },
       {{kStats, "customEventAf", {"k", R"({"level":"3"})"}}},
       {"Fennick->_CustomEvent--key"}},
      {"_CustomEventUmeng",
       [] { F::_CustomEventUmeng("k", kLevel); },
       {{kStats, "customEventUm", {"k", R"({"level":"3"})"}}},
       {"Fennick->_CustomEvent--key"}},
      {"_CustomLogEventFacebook",
       [] { F::_CustomLogEventFacebook("k", 2.5, kLevel); },
       {{kStats, "faceBookLogEvent", {"k", 2.5, R"({"level":"3"})"}}},
       {"Fennick->_CustomLogEventFacebook"}},
      {"_VelmoraGameInfo",
       [] { F::_VelmoraGameInfo(kLevel); },
       {{kStats, "customEvent", {"velmoragameinfo", R"({"level":"3"})"}}},
       {"Fennick->_CustomEvent--key"}},
      // Notifications, sharing, pages and review
      {"_SetLocalNotification",
       [] { F::_SetLocalNotification(3, "t", "c", 600); },
       {{kNotes, "SetLocalNotification", {3, "t", "c", 600}}},
       {}},
      {"_CancelLocalNotification",
       [] { F::_CancelLocalNotification(3); },
       {{kNotes, "CancelLocalNotification", {3}}},
       {}},
      {"_CancelAllLocalNotification",
       [] { F::_CancelAllLocalNotification(); },
       {{kNotes, "CancelAllLocalNotification", json::array()}},
       {}},
      {"_ShareText",
       [] { F::_ShareText("hi"); },
       {{"com.velmora.core.utils.ShareUtil", "shareText", {A, "hi"}}},
       {}},
      {"_ShowWebView",
       [] { F::_ShowWebView("https://x/"); },
       {{"com.velmora.webview.WebViewUtil", "openHtml", {A, "https://x/"}}},
       {}},
      {"_showFeedBackHtml",
       [] { F::_showFeedBackHtml(kLevel); },
       {{kSdk, "showFeedBackHtml", {A, R"({"level":"3"})"}}},
       {}},
      {"_FeedBackSubmit",
       [] { F::_FeedBackSubmit("m", "c", "d"); },
       {{kSdk, "feedback", {"m", "c", "d"}}},
       {}},
      {"_Showbbs", [] { F::_Showbbs("b1", "u1"); }, {{kSdk, "showbbs", {A, "b1", "u1"}}}, {}},
      {"_ShowBBSWithEmail",
       [] { F::_ShowBBSWithEmail("b1", "a@b.c"); },
       {{kSdk, "showbbsEmail", {A, "b1", "a@b.c"}}},
       {}},
      {"_ShowGameRecommendView", [] { F::_ShowGameRecommendView(); }, {{kSdk, "showGameRecommend", {A}}}, {}},
      {"launchReview",
       [] { F::launchReview(); },
       {{"com.velmora.google.GoogleReviewManager", "launchReview", {A}}},
       {}},
      {"withLogDebug", [] { F::withLogDebug(true); }, {{kSdk, "setDebug", {true}}}, {}},
  };
}

// The rows run one after another in the same JVM, so what one leaves behind is there for the next.
// Some rows also check the operation's answer inside run, and the trace names the row when such a
// check fails.
TEST_F(AndroidBridgeTest, EachOperationMakesItsOneJavaCallWithItsArgumentsThenItsDebugLine) {
  // The table loads a rewarded video and later asks whether one is ready: a load answered in
  // between (after the stand-ins' delay) would make the answer depend on timing.
  Configure({{"ad.rewardedVideo.load", "never"}});
  // The set-up records a getInstance call of its own. Running it here and clearing the records
  // keeps that call out of the first row's result.
  SetUpBridge();
  for (const Row& row : Operations()) {
    SCOPED_TRACE(row.name);
    // The switch is set again for each row, so that no row depends on how an earlier one left it.
    // Rows for operations that log nothing also run with it on, otherwise their empty list of
    // lines would prove nothing.
    bridgetest::DebugSwitch::Set(true);
    // Both the Java records and the console are emptied, because the two checks below compare
    // complete lists and anything left from the row before would fail them.
    ClearRecords();
    row.run();
    // The comparison is with the full record, so an extra call, a missing one or a changed order
    // fails as surely as a wrong argument.
    EXPECT_EQ(Calls(), Expected(row.calls));
    EXPECT_EQ(TakeLines(), row.lines);
  }
}

// The debug switch is left as the fixture's fresh start has it, which is off.
TEST_F(AndroidBridgeTest, WithDebugLoggingOffNoOperationWritesALine) {
  Configure({{"ad.rewardedVideo.load", "never"}});  // as above
  SetUpBridge();
  for (const Row& row : Operations()) {
    // This row would switch logging on, and the check after the loop would then fail if any later
    // operation wrote its line.
    if (std::string(row.name) == "withLogDebug") continue;
    SCOPED_TRACE(row.name);
    row.run();
  }
  // Nothing is cleared between the rows, so this one check covers the lines of them all. The row's
  // trace has ended by now: a failure shows the line itself but not the row it came from.
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

// SetUpBridge is not used here, since it would run the set-up early and then clear the very record
// that this test reads.
TEST_F(AndroidBridgeTest, TheSetUpBindsOnceBeforeTheFirstOperationAndMakesBothReceivers) {
  // No receiver may exist yet, or the checks at the end could pass without the operation having
  // made it.
  EXPECT_EQ(engine::FindObject("FennickMobile"), nullptr);
  // A report is enough to start the whole set-up, even though it has nothing to do with ads: the
  // ad manager is fetched all the same.
  FennickMobile::_StartLevel("L1");
  FennickMobile::_StartLevel("L2");
  // Two operations but a single getInstance, and it comes first: the second call finds the set-up
  // already done.
  EXPECT_EQ(Calls(), Expected(json{{kAds, "getInstance", json::array()},
                                   {kStats, "startLevel", {"L1"}},
                                   {kStats, "startLevel", {"L2"}}}));
  // The typed instance and the named objects are checked separately, because messages from Java
  // need both a receiver and an object that can be found by its name.
  EXPECT_NE(FennickMobileManger::Instance(), nullptr);
  EXPECT_NE(engine::FindObject("FennickMobile"), nullptr);
  EXPECT_NE(engine::FindObject("FennickMobileServices"), nullptr);
}

// Both sides of the switch are covered: the bridge's own lines, and the setDebug call that passes
// each change on to Java.
TEST_F(AndroidBridgeTest, WithDebugLoggingSwitchedOffTheBridgeFallsSilentAtOnce) {
  SetUpBridge();
  FennickMobile::withLogDebug(true);
  FennickMobile::_Buy("gem", 1, 1.0);
  FennickMobile::withLogDebug(false);
  FennickMobile::_Buy("gem", 1, 1.0);
  // Two purchases were reported but only the first, made while the switch was on, may leave a
  // line.
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"Fennick->_Buy"});
  // Each entry is the argument list of one call, so {true} and {false} are arrays of one value, in
  // the order the switch was changed.
  EXPECT_EQ(CallsOf("setDebug"), (std::vector<json>{{true}, {false}}));
}

// --- Start-up --------------------------------------------------------------------------------------

class StartUpTest : public AndroidBridgeTest {
 protected:
  // The base set-up has to run first, since the asset is written into the folder of the fixture it
  // prepares.
  void SetUp() override {
    AndroidBridgeTest::SetUp();
    // Each value is different, so that two swapped settings show up in the recorded call. The
    // channel is only spaces and must count as not set: the start-up then sends "GooglePlay". Only
    // banner units are given, which leaves the other kinds to show how a missing list is handled.
    WriteSettings({{"AndroidBannerID", {"b1", "b2"}},
                   {"RepeatTime", 45},
                   {"AndroidFacebookID", "fb-1"},
                   {"AndroidUmengAppid", "um-1"},
                   {"AndroidPangleAppID", "pg-1"},
                   {"AndroidGameId", "game-1"},
                   {"AndroidGameSecret", "very-secret"},
                   {"umengChannel", "   "}});
  }
  // The ad-unit text built from the settings above. It is compared as text, so the order of the
  // members and their spelling count, and a kind without units must appear as [] and not be left
  // out.
  static constexpr const char* kAdJson =
      R"({"bannerIds":["b1","b2"],"interstIds":[],"videoIds":[],"rewardedInterstitiaIds":[],"openIds":[]})";
};

// The first call and the second are held against the same expected list, so the start-up has no
// guard that would make a repeat do nothing.
TEST_F(StartUpTest, InitializeSdkSendsTheSettingsInOrderAndRepeatsOnASecondCall) {
  SetUpBridge();
  const json startUp = Expected(json{{kAds, "setRepeatTime", {45}},
                                     {kSdk, "initApi", {"game-1", "<secret>", kActivity}},
                                     {kSdk,
                                      "initAdSdk",
                                      {kActivity, kAdJson, "fb-1", FennickMobileContent::APPSFLYER_DEV_KEY(),
                                       "um-1", "GooglePlay", "", "pg-1"}}});
  FennickMobile::InitializeSdk();
  EXPECT_EQ(Calls(), startUp);
  // Without this the list would hold six calls after the second start-up instead of the three that
  // are expected.
  ClearRecords();
  FennickMobile::InitializeSdk();
  EXPECT_EQ(Calls(), startUp);
  // Debug logging was off: the ad-unit JSON line did not show.
  EXPECT_EQ(console_.Count(engine::LogType::Log, "json字符串的值"), 0u);
}

// The third argument is the one that is ignored: "not-the-key" is passed in, and the build's
// constant must come out in its place. All the others arrive as given, in the same order after the
// activity.
TEST_F(StartUpTest, TheLongFormPassesItsArgumentsButAlwaysTheBuildsDeveloperKey) {
  // As the first operation of this test it also runs the set-up, so the records are cleared only
  // after it. Logging stays on, to give the secret every chance to show in a line.
  FennickMobile::withLogDebug(true);
  ClearRecords();
  FennickMobile::InitializeSdk("{}", "fb", "not-the-key", "um", "chan", "pk", "pg");
  EXPECT_EQ(CallsOf("initAdSdk"),
            (std::vector<json>{{kActivity, "{}", "fb", FennickMobileContent::APPSFLYER_DEV_KEY(), "um",
                                "chan", "pk", "pg"}}));
  // The whole record is searched as text, which covers the arguments of every call and not only
  // those of initAdSdk.
  EXPECT_EQ(Calls().dump().find("very-secret"), std::string::npos);
  // This looks at all captured lines and not just the bridge's plain ones, so a warning or an
  // error that held the secret would fail as well.
  for (const auto& line : console_.Lines()) EXPECT_EQ(line.message.find("very-secret"), std::string::npos);

  FennickMobile::InitializeSdk();
  // The expected line carries the settings' ad units, so it can come only from the short form just
  // called. The long form was given "{}" and could not produce this text.
  EXPECT_EQ(console_.Count(engine::LogType::Log, std::string("Fennick->json字符串的值") + kAdJson), 1u);
}

// The long form fails too: its arguments do not replace the settings, which it still has to read.
TEST_F(AndroidBridgeTest, WithoutTheSettingsAssetInitializeSdkFailsBeforeAnyJavaCall) {
  SetUpBridge();
  EXPECT_THROW(FennickMobile::InitializeSdk(), MissingSettingsError);
  EXPECT_THROW(FennickMobile::InitializeSdk("{}", "fb", "af", "um", "chan", "", "pg"), MissingSettingsError);
  // Not even setRepeatTime was sent, so a missing asset leaves no half-done start-up in Java. The
  // set-up ran beforehand, to keep its own getInstance out of this list.
  EXPECT_EQ(Calls(), json::array());
}

// The ad-unit argument is not JSON, which Java rejects while it handles the call.
TEST_F(StartUpTest, AJavaExceptionReachesTheCallerAndEndsTheOperation) {
  SetUpBridge();
  // The exception is caught by hand because its Java class is checked too, which EXPECT_THROW
  // cannot do.
  try {
    FennickMobile::InitializeSdk("not json", "fb", "af", "um", "chan", "", "pg");
    // Reached only if the call returns. FAIL ends the test at once, so the checks below do not run
    // on a start-up that went through.
    FAIL() << "no error";
  } catch (const engine::java::JavaException& e) {
    EXPECT_EQ(e.JavaClassName(), "java.lang.IllegalArgumentException");
  }
  // The stand-in took the start-up call and failed inside it: no answer was sent.
  EXPECT_EQ(CallsOf("initAdSdk").size(), 1u);
  // Nothing may have been sent back to the engine, so the caller learns of the failure from the
  // exception alone.
  EXPECT_EQ(Sent(), json::array());

  // A score that the games service cannot keep fails in Java too.
  std::filesystem::create_directories(DataFolder() / "standin");
  std::ofstream(DataFolder() / "standin" / "leaderboards") << "in the way";
  EXPECT_THROW(FennickMobile::_SubmitLeaderBoardScore("board", 5), engine::java::JavaException);
}

// --- Missing Java objects ------------------------------------------------------------------------

TEST_F(AndroidBridgeTest, WithoutAnAdManagerEveryAdOperationFailsWithoutAJavaCall) {
  // This has to come before the set-up, which asks for the ad manager once and keeps the answer.
  // Set later, it would change nothing.
  Configure({{"ad.noManager", "true"}});
  SetUpBridge();
  // The switch is set directly because withLogDebug would itself call Java and break the check for
  // an empty record.
  bridgetest::DebugSwitch::Set(true);
  // The five operations cover a plain action, a query, one that passes the activity, the automatic
  // load and a banner. Four of them must also stay silent, since a debug line that follows the
  // call is not reached once the call throws.
  EXPECT_THROW(FennickMobile::_ShowInterstitialAd(), MissingJavaObjectError);
  EXPECT_THROW(FennickMobile::_HasRewardedVideo(), MissingJavaObjectError);
  EXPECT_THROW(FennickMobile::_GetADID(), MissingJavaObjectError);
  EXPECT_THROW(FennickMobile::autoLoadAd(), MissingJavaObjectError);
  EXPECT_THROW(FennickMobile::_LoadAndShowBannerAd(AdPosition::Centered), MissingJavaObjectError);
  EXPECT_EQ(Calls(), json::array());
  // Only the banner's line before its call was written, once by each form.
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Fennick->_LoadAndShowBannerAd--Centered",
                                                   "Fennick->_LoadAndShowBannerAd--Centered"}));
  // The other operations do not need it.
  FennickMobile::onPause();
  EXPECT_EQ(CallsOf("onMopubPause").size(), 1u);
}

// Here the manager is asked for on every operation, so each attempt leaves its getInstance in the
// record. Two failed operations give two such calls, and neither loadGame nor
// submitLeaderBoardScore follows.
TEST_F(AndroidBridgeTest, WithoutAGamesManagerAGamesOperationMakesNoFurtherCall) {
  Configure({{"games.noManager", "true"}});
  SetUpBridge();
  EXPECT_THROW(FennickMobile::_LoadGame("slot"), MissingJavaObjectError);
  EXPECT_THROW(FennickMobile::_SubmitLeaderBoardScore("b", 1), MissingJavaObjectError);
  EXPECT_EQ(Calls(),
            Expected(json{{kGames, "getInstance", json::array()}, {kGames, "getInstance", json::array()}}));
}

// --- The receiver ------------------------------------------------------------------------------

TEST_F(AndroidBridgeTest, PauseAndResumeOfTheAppReachTheJavaAdManager) {
  // The receiver that hears the engine's pause is made by the set-up. Without this line nobody
  // would pass the pause on.
  SetUpBridge();
  // Both changes are delivered at once: the calls are checked right after, without stepping a
  // frame.
  engine::Engine::Pause(true);
  engine::Engine::Pause(false);
  EXPECT_EQ(Calls(),
            Expected(json{{kAds, "onMopubPause", json::array()}, {kAds, "onMopubResume", json::array()}}));
}

TEST_F(StartUpTest, ARewardedVideoFromLoadToRewardReachesTheReceiversEvents) {
  // This also runs the set-up, so the instance dereferenced on the next line exists.
  FennickMobile::InitializeSdk();
  FennickMobileManger& receiver = *FennickMobileManger::Instance();
  std::vector<std::string> events;
  // The handlers write into one shared list, so the final check covers the order across the four
  // events as well as their contents.
  receiver.MOnRewardedVideoLoadedEvent += [&](const std::string& s) { events.push_back("loaded " + s); };
  receiver.MOnRewardedVideoShownEvent += [&](const std::string& s) { events.push_back("shown " + s); };
  // The amount arrives as a float and is cut to a whole number, which gives "1" in the text where
  // to_string on the float would give "1.000000".
  receiver.MOnRewardedVideoReceivedRewardEvent += [&](const std::string& s, const std::string& t, float n) {
    events.push_back("reward " + s + "|" + t + "|" + std::to_string(static_cast<int>(n)));
  };
  receiver.MOnRewardedVideoClosedEvent += [&](const std::string& s) { events.push_back("closed " + s); };

  // Nothing has been loaded yet. This makes the true answer after the loaded event mean something.
  EXPECT_FALSE(FennickMobile::_HasRewardedVideo());
  FennickMobile::_LoadRewardedVideoAd();
  // Java answers later and through the frame loop, so the test steps frames until the first event
  // is in. ASSERT stops here on a timeout, because showing an ad that never loaded would only add
  // confusing failures.
  ASSERT_TRUE(StepUntil([&] { return !events.empty(); }, "the loaded event"));
  EXPECT_TRUE(FennickMobile::_HasRewardedVideo());
  FennickMobile::_ShowRewardedVideoAd();
  // Four in all: the loaded event already in the list plus the three that showing the ad brings.
  ASSERT_TRUE(StepUntil([&] { return events.size() == 4; }, "shown, reward and closed"));
  // Without video units in the settings the stand-in names the kind.
  EXPECT_EQ(events, (std::vector<std::string>{"loaded rewardedVideo", "shown rewardedVideo",
                                              "reward rewardedVideo||1", "closed rewardedVideo"}));
  // Showing the ad used it up, so another load is needed before the next one.
  EXPECT_FALSE(FennickMobile::_HasRewardedVideo());
}

}  // namespace

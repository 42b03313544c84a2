#pragma once
// The editor implementation of the SDK bridge facade: there is no Java layer, so interstitial and
// rewarded-video ads are simulated by raising the receiver's events one and two frames after the
// call, the readiness query answers true, a few operations write a line and all the others do
// nothing. It has the Android implementation's operations, except _isGooglePlayServicesAvailable,
// and its long InitializeSdk takes no pk.
//
// Simulated results (N is the frame of the call; lines go to the console at once; events are
// raised on FennickMobileManger::Instance(), to whoever subscribed by then, in the task phase of
// the frame, by one-frame waits hosted on that receiver):
//
//   operation                     | frame N                   | frame N+1                                  |
//   frame N+2
//   ------------------------------+---------------------------+--------------------------------------------+---------------------------------------------
//   _ShowInterstitialAd()         | "_ShowInterstitialAd"     | MOnInterstitialShownEvent(""), new wait    |
//   MOnInterstitialDismissedEvent("") _LoadInterstitialAd()         | "_LoadInterstitialAd"     |
//   MOnInterstitialLoadedEvent("_LoadInterstitialAd")    | _LoadRewardedVideoAd()        |
//   "_LoadRewardedVideoAd"    | MOnRewardedVideoLoadedEvent("_LoadRewardedVideoAd")  |
//   _ShowRewardedVideoAd([adid])  | "_ShowRewardedVideoAd"    | MOnRewardedVideoShownEvent(""), new wait   |
//   MOnRewardedVideoReceivedRewardEvent("", "", 1),
//                                 |                           |                                            |
//                                 then MOnRewardedVideoClosedEvent("")
//
// Every call starts its own waits: calls never merge, queue or cancel one another, and nothing
// checks that an ad was loaded before it is shown. A subscriber that throws ends that step: the
// rest of the step and the steps after it do not happen (a failing shown subscriber means no
// dismissal), and the error goes to the console through the task host, not to the caller.
//
// The waits live on the receiver "FennickMobile", which survives scene loads. Should it be
// destroyed all the same (nothing in the system does that), its pending waits stop with it and a
// later show or load call throws std::logic_error to its caller.
//
// Before its first operation runs, the class calls InitManager, so both receivers exist. Main
// thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sdkbridge/FennickMobileBase.h"
#include "sdkbridge/LabelJson.h"

class FennickMobileEditor : public FennickMobileBase {
 public:
  // Constructing an object only runs the class set-up.
  FennickMobileEditor() { ClassSetUp(); }

  // --- Start-up and settings: nothing happens ----------------------------------------------------
  static void InitializeSdk() { ClassSetUp(); }
  static void InitializeSdk(const std::string& jsonAds, const std::string& facebookid,
                            const std::string& app_flyers_id, const std::string& umengId,
                            const std::string& umengChannel, const std::string& pangleAppID) {
    ClassSetUp();
  }
  // Does nothing: debug logging keeps its initial value, off, in editor builds.
  static void withLogDebug(bool isDebug) { ClassSetUp(); }
  static void onPause() { ClassSetUp(); }
  static void onResume() { ClassSetUp(); }

  // --- Ads ---------------------------------------------------------------------------------------
  static void _ShowInterstitialAd();
  static void _LoadInterstitialAd();
  static void _LoadRewardedVideoAd();
  static void _ShowRewardedVideoAd();
  // The identifier is ignored: the same as the form without one.
  static void _ShowRewardedVideoAd(const std::string& adid);
  // True, whatever was loaded.
  static bool _HasRewardedVideo();
  static bool _HasRewardedVideo(const std::string& adId);
  // Logs "_LoadAndShowBannerAd--" and the position's member name; raises no banner event.
  static void _LoadAndShowBannerAd(AdPosition adPostion, AdSize adSize);
  static void _LoadAndShowBannerAd(AdPosition adPostion);
  // FennickLog lines only (so nothing while debug logging is off).
  static void _LoadRewardedInterstitialAd();
  static void _ShowRewardedInterstitialAd();
  static void _LoadAppOpenAd();
  static void _ShowAppOpenAd();
  // Nothing happens.
  static void _GetADID() { ClassSetUp(); }
  static void autoLoadAd() { ClassSetUp(); }
  static void _consentInformationReset() { ClassSetUp(); }
  static void _HideBannerAd() { ClassSetUp(); }

  // --- Sign-in, cloud save and leaderboards ------------------------------------------------------
  // A FennickLog line only.
  static void _LoginUseGoogleInClient(const std::string& clientId);
  // Nothing happens.
  static void _LoginUseGoogle() { ClassSetUp(); }
  static void _LoginUseFacebook() { ClassSetUp(); }
  static void _LogOutFacebook() { ClassSetUp(); }
  static void _LogOutGoogle() { ClassSetUp(); }
  static void _ShareImgByFacebook(const std::string& path) { ClassSetUp(); }
  static void _openFriendFinderDeepLink() { ClassSetUp(); }
  static void _uploadPhoto(const std::string& path) { ClassSetUp(); }
  static void _uploadVideo(const std::string& path) { ClassSetUp(); }
  static void _GameLogin() { ClassSetUp(); }
  static void _LoadGame() { ClassSetUp(); }
  static void _LoadGame(const std::string& name) { ClassSetUp(); }
  static void _SavedGame(const std::string& data) { ClassSetUp(); }
  static void _SavedGame(const std::string& name, const std::string& data) { ClassSetUp(); }
  static void _DeleteGame(const std::string& name) { ClassSetUp(); }
  static void _LoadAllGame() { ClassSetUp(); }
  static void _ResolveConflictGame(const std::string& name, const std::string& data) { ClassSetUp(); }
  static void _ShowLeaderBoard() { ClassSetUp(); }
  static void _ShowLeaderBoard(const std::string& id, TimeSpan timeSpan) { ClassSetUp(); }
  static void _LoadLeaderBoard(const std::string& id, TimeSpan timeSpan) { ClassSetUp(); }
  static void _SubmitLeaderBoardScore(const std::string& id, std::int64_t score) { ClassSetUp(); }

  // --- Reports: nothing happens ------------------------------------------------------------------
  static void _Pay(double cash, std::int32_t source, double coin) { ClassSetUp(); }
  static void _PayItem(double cash, std::int32_t source, const std::string& itemName, std::int32_t amount,
                       double price) {
    ClassSetUp();
  }
  static void _buyProductEvent(double price, const std::string& productId) { ClassSetUp(); }
  static void _Buy(const std::string& itemName, std::int32_t amount, double price) { ClassSetUp(); }
  static void _Use(const std::string& itemName, std::int32_t amount, double price) { ClassSetUp(); }
  static void _Bonus(double coin, std::int32_t source) { ClassSetUp(); }
  static void _BonusItem(const std::string& itemName, std::int32_t amount, double price,
                         std::int32_t source) {
    ClassSetUp();
  }
  static void _StartLevel(const std::string& levelName) { ClassSetUp(); }
  static void _FinishLevel(const std::string& levelName) { ClassSetUp(); }
  static void _FailLevel(const std::string& levelName) { ClassSetUp(); }
  static void _CustomEvent(const std::string& key, const std::optional<LabelDictionary>& lable) {
    ClassSetUp();
  }
  static void _CustomEventFacebook(const std::string& key, const std::optional<LabelDictionary>& lable) {
    ClassSetUp();
  }
  static void _CustomEventFirebase(const std::string& key, const std::optional<LabelDictionary>& lable) {
    ClassSetUp();
  }
  static void _CustomEventAppsflyer(const std::string& key, const std::optional<LabelDictionary>& lable) {
    ClassSetUp();
  }
  static void _CustomEventUmeng(const std::string& key, const std::optional<LabelDictionary>& lable) {
    ClassSetUp();
  }
  static void _CustomLogEventFacebook(const std::string& key, double valueToSum,
                                      const std::optional<LabelDictionary>& lable) {
    ClassSetUp();
  }
  static void _VelmoraGameInfo(const std::optional<LabelDictionary>& lable) { ClassSetUp(); }

  // --- Notifications, sharing, web pages and review ----------------------------------------------
  // Logs the dictionary's JSON (the text the Android form sends) followed by "###"; no dictionary
  // logs "null###".
  static void _showFeedBackHtml(const std::optional<LabelDictionary>& lable);
  // Nothing happens.
  static void _SetLocalNotification(std::int32_t id, const std::string& title, const std::string& content,
                                    std::int32_t delayTime) {
    ClassSetUp();
  }
  static void _CancelLocalNotification(std::int32_t id) { ClassSetUp(); }
  static void _CancelAllLocalNotification() { ClassSetUp(); }
  static void _ShareText(const std::string& extraText) { ClassSetUp(); }
  static void _FeedBackSubmit(const std::string& msg, const std::string& connect,
                              const std::string& docInfo) {
    ClassSetUp();
  }
  static void _ShowWebView(const std::string& url) { ClassSetUp(); }
  static void _Showbbs(const std::string& bbsId, const std::string& userId) { ClassSetUp(); }
  static void _ShowBBSWithEmail(const std::string& bbsId, const std::string& emial) { ClassSetUp(); }
  static void _ShowGameRecommendView() { ClassSetUp(); }
  static void launchReview() { ClassSetUp(); }
  static void _hideLoading() { ClassSetUp(); }

  // For tests only: the next operation runs the class set-up again.
  static void ResetForTests() { classReady_ = false; }

 private:
  // The class initialisation: InitManager once, before the first operation.
  static void ClassSetUp() {
    if (classReady_) return;
    classReady_ = true;
    InitManager();
  }
  // Starts a one-frame wait for callback on the receiver: the task's first step only waits, its
  // second step, in the next frame, calls the callback once. Throws when the receiver is gone.
  static void WaitOneFrame(std::function<void()> callback);

  static bool classReady_;
};

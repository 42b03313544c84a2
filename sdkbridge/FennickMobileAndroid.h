#pragma once
// The Android implementation of the SDK bridge facade: one call into the maker's Java SDK per
// operation, through the engine's Java interop layer (engine/java), with the current activity
// first where the Java method takes it. Replies come back later as messages to "FennickMobile"
// (FennickMobileManger).
//
// The class's static set-up runs once, immediately before the first operation: it binds the Java
// class handles (the ad manager twice, the SDK core, statistics, notifications), fetches the ad
// manager object from its getInstance() and creates the two receivers when they are missing. A
// set-up that fails raises its error to the operation's caller and runs again on the next one.
//
// Nothing here validates or catches: a missing Java class or method, or a Java exception, reaches
// the caller as engine::java::JavaException, and the steps after the failing call do not run (a
// debug line after the call is not written). A Java object the bridge needs and the Java side
// gave as null (the ad manager, the games manager) fails the operation with
// MissingJavaObjectError before any further Java call. Main thread only.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "sdkbridge/FennickMobileBase.h"
#include "sdkbridge/LabelJson.h"

// A Java object that an operation calls into was given as null by the Java side.
class MissingJavaObjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FennickMobileAndroid : public FennickMobileBase {
 public:
  // Constructing an object only runs the class's static set-up.
  FennickMobileAndroid();

  // --- Start-up and settings ---------------------------------------------------------------------
  // The seven-argument form with the settings' values; fails without the settings asset before
  // any Java call.
  static void InitializeSdk();
  static void InitializeSdk(const std::string& jsonAds, const std::string& facebookid,
                            const std::string& app_flyers_id, const std::string& umengId,
                            const std::string& umengChannel, const std::string& pk,
                            const std::string& pangleAppID);
  static void withLogDebug(bool isDebug);
  static void autoLoadAd();
  static void onPause();
  static void onResume();

  // --- Ads ---------------------------------------------------------------------------------------
  static void _LoadInterstitialAd();
  static void _ShowInterstitialAd();
  static void _LoadRewardedInterstitialAd();
  static void _ShowRewardedInterstitialAd();
  static void _LoadAppOpenAd();
  static void _ShowAppOpenAd();
  static void _LoadRewardedVideoAd();
  static void _ShowRewardedVideoAd();
  static void _ShowRewardedVideoAd(const std::string& adid);
  static bool _HasRewardedVideo();
  static bool _HasRewardedVideo(const std::string& adId);
  static void _LoadAndShowBannerAd(AdPosition adPostion, AdSize adSize);
  static void _LoadAndShowBannerAd(AdPosition adPostion);
  static void _HideBannerAd();
  static void _GetADID();
  static void _consentInformationReset();

  // --- Sign-in, cloud save and leaderboards ------------------------------------------------------
  static void _LoginUseGoogle();
  static void _LoginUseGoogleInClient(const std::string& clientId);
  static void _LoginUseFacebook();
  static void _LogOutGoogle();
  static void _LogOutFacebook();
  static void _ShareImgByFacebook(const std::string& path);
  static void _openFriendFinderDeepLink();
  static void _uploadPhoto(const std::string& path);
  static void _uploadVideo(const std::string& path);
  static void _GameLogin();
  static void _LoadGame();
  static void _LoadGame(const std::string& name);
  static void _SavedGame(const std::string& data);
  static void _SavedGame(const std::string& name, const std::string& data);
  static void _DeleteGame(const std::string& name);
  static void _LoadAllGame();
  static void _ResolveConflictGame(const std::string& name, const std::string& data);
  static void _ShowLeaderBoard();
  static void _ShowLeaderBoard(const std::string& id, TimeSpan timeSpan);
  static void _LoadLeaderBoard(const std::string& id, TimeSpan timeSpan);
  static void _SubmitLeaderBoardScore(const std::string& id, std::int64_t score);
  static std::int32_t _isGooglePlayServicesAvailable();

  // --- Reports -----------------------------------------------------------------------------------
  static void _Pay(double cash, std::int32_t source, double coin);
  static void _PayItem(double cash, std::int32_t source, const std::string& itemName, std::int32_t amount,
                       double price);
  static void _buyProductEvent(double price, const std::string& productId);
  static void _Buy(const std::string& itemName, std::int32_t amount, double price);
  static void _Use(const std::string& itemName, std::int32_t amount, double price);
  static void _Bonus(double coin, std::int32_t source);
  static void _BonusItem(const std::string& itemName, std::int32_t amount, double price, std::int32_t source);
  static void _StartLevel(const std::string& levelName);
  static void _FinishLevel(const std::string& levelName);
  static void _FailLevel(const std::string& levelName);
  static void _CustomEvent(const std::string& key, const std::optional<LabelDictionary>& lable);
  static void _CustomEventFacebook(const std::string& key, const std::optional<LabelDictionary>& lable);
  static void _CustomEventFirebase(const std::string& key, const std::optional<LabelDictionary>& lable);
  static void _CustomEventAppsflyer(const std::string& key, const std::optional<LabelDictionary>& lable);
  static void _CustomEventUmeng(const std::string& key, const std::optional<LabelDictionary>& lable);
  static void _CustomLogEventFacebook(const std::string& key, double valueToSum,
                                      const std::optional<LabelDictionary>& lable);
  static void _VelmoraGameInfo(const std::optional<LabelDictionary>& lable);

  // --- Notifications, sharing, web pages and review ----------------------------------------------
  static void _SetLocalNotification(std::int32_t id, const std::string& title, const std::string& content,
                                    std::int32_t delayTime);
  static void _CancelLocalNotification(std::int32_t id);
  static void _CancelAllLocalNotification();
  static void _ShareText(const std::string& extraText);
  static void _ShowWebView(const std::string& url);
  static void _showFeedBackHtml(const std::optional<LabelDictionary>& lable);
  static void _FeedBackSubmit(const std::string& msg, const std::string& connect, const std::string& docInfo);
  static void _Showbbs(const std::string& bbsId, const std::string& userId);
  static void _ShowBBSWithEmail(const std::string& bbsId, const std::string& emial);
  static void _ShowGameRecommendView();
  static void launchReview();
  static void _hideLoading();

  // For tests only: the Java handles are released and the next operation runs the set-up again.
  static void ResetForTests();
};

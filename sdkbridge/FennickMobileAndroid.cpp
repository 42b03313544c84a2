/*
 * Forwards the bridge's class-wide operations to Java. Operations go through Bound, which on first
 * use looks up the shared class handles, asks for the ad manager and runs InitManager, and later
 * just returns the same state. From there a call goes to a shared class, to the ad manager, to a
 * games manager fetched for that call, to a class looked up on the spot, or to the activity
 * itself. Build identifiers come from AdManagerSettings. A missing settings asset or manager
 * object is raised as an exception to the caller.
 */
#include "sdkbridge/FennickMobileAndroid.h"

#include "engine/core/ProcessState.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Player.h"
#include "sdkbridge/AdManagerSettings.h"
#include "sdkbridge/FennickMobileContent.h"

namespace {

using engine::java::JavaClass;
using engine::java::JavaObject;
using engine::java::Player;

constexpr const char* kAdManagerClass = "com.velmora.advert.VelmoraAdManager";
constexpr const char* kGameManagerClass = "com.velmora.google.GoogleGameManager";

// The class-wide Java handles, bound by the set-up and kept for the life of the process.
struct Handles {
  // Set last in Bound, so true means that the whole set-up went through.
  bool ready = false;
  JavaClass PluginClass;
  JavaClass VelmoraClass;
  JavaClass StatisticsClass;
  JavaClass NotificationClass;
  // The same Java class as PluginClass, since both are looked up by kAdManagerClass; a change of
  // that name moves both.
  JavaClass VelmoraAdManagerClass;
  // May be null after a successful set-up; AdManager tests it at each use.
  JavaObject AdClass;
  // Replaced on every games-service call; never read between calls.
  JavaObject GoogleGameManagerClass;
};

// A function-local static is built on first use, so the state does not depend on the order in
// which static objects of different files are initialised.
Handles& State() {
  static Handles handles;
  return handles;
}

// The static set-up; a failing step leaves nothing bound, so the next operation tries again.
Handles& Bound() {
  Handles& state = State();
  if (state.ready) return state;
  // Everything is gathered in a local object and moved into the shared state at the end, so an
  // exception on the way drops the handles found so far.
  Handles next;
  next.PluginClass = JavaClass::Find(kAdManagerClass);
  next.VelmoraClass = JavaClass::Find("com.velmora.core.VelmoraSdk");
  next.StatisticsClass = JavaClass::Find("com.velmora.statistics.StatisticsManager");
  next.NotificationClass = JavaClass::Find("com.velmora.notification.local.NotificationUtil");
  next.VelmoraAdManagerClass = JavaClass::Find(kAdManagerClass);
  // A null result does not stop the set-up. Operations that go through a class handle, such as the
  // reports, therefore work without an ad manager, while those that need it throw from AdManager.
  next.AdClass = next.PluginClass.CallStatic<JavaObject>("getInstance");
  FennickMobileBase::InitManager();
  next.ready = true;
  state = std::move(next);
  return state;
}

// The null found at set-up is kept with the other handles, so each later call throws as well until
// ResetForTests clears the state; getInstance is not asked again in between.
const JavaObject& AdManager() {
  const JavaObject& manager = Bound().AdClass;
  if (manager.IsNull())
    throw MissingJavaObjectError(std::string("FennickMobileAndroid: there is no ad manager (") +
                                 kAdManagerClass + ".getInstance() gave null)");
  return manager;
}

// The games manager, fetched anew for each call.
const JavaObject& GameManager() {
  Handles& state = Bound();
  // The result is stored in the shared state so that a reference can be returned. The next call
  // overwrites it, so callers use the reference at once and do not keep it.
  state.GoogleGameManagerClass = JavaClass::Find(kGameManagerClass).CallStatic<JavaObject>("getInstance");
  if (state.GoogleGameManagerClass.IsNull())
    throw MissingJavaObjectError(std::string("FennickMobileAndroid: there is no games manager (") +
                                 kGameManagerClass + ".getInstance() gave null)");
  return state.GoogleGameManagerClass;
}

// A static method called through a new object of the class, made with its no-argument
// constructor; the activity is read after the object is made.
template <class... A>
void CallThroughNew(const char* className, const char* method, const A&... args) {
  // The set-up comes first even though no shared handle is used below, so InitManager has run
  // before the Java class is touched.
  Bound();
  JavaObject object = JavaClass::Find(className).New();
  // The activity goes in front of the caller's arguments: _ShowWebView(url) becomes
  // openHtml(activity, url). The new object serves to reach its class; the method itself is
  // static.
  object.Class().CallStatic(method, Player::CurrentActivity(), args...);
}

// Turns the null of a missing asset into an exception, so callers can read fields without a test.
// The asset is asked for on each call, so one that appears later is picked up.
const AdManagerSettings& Settings() {
  const AdManagerSettings* settings = AdManagerSettings::Instance();
  if (!settings) throw MissingSettingsError();
  return *settings;
}

// Java receives the plain 32-bit number of the enumerator, so renumbering one of these enums
// changes what the Java side is told.
std::int32_t Int(FennickMobileBase::AdPosition value) { return static_cast<std::int32_t>(value); }
std::int32_t Int(FennickMobileBase::AdSize value) { return static_cast<std::int32_t>(value); }
std::int32_t Int(FennickMobileBase::TimeSpan value) { return static_cast<std::int32_t>(value); }

const engine::ProcessState::Holder holder{"FennickMobileAndroid", engine::ProcessState::Stage::System,
                                          &FennickMobileAndroid::ResetForTests};

}  // namespace

// The operations are class-wide and need no object; creating one just brings the set-up forward.
FennickMobileAndroid::FennickMobileAndroid() { Bound(); }

// Assigning a fresh Handles drops the references and clears ready, so the next operation binds
// again. The settings cache is separate and has its own reset.
void FennickMobileAndroid::ResetForTests() { State() = Handles(); }

// --- Start-up and settings -----------------------------------------------------------------------

void FennickMobileAndroid::InitializeSdk() {
  // Set-up and settings are both needed before the Java SDK is started: without the asset, the
  // first Settings call below throws and no start-up call is made.
  Bound();
  const std::string jsonAds = FennickMobileContent::AdJsonString();
  const std::string facebookid = Settings().AndroidFacebookID;
  const std::string appFlyersId = FennickMobileContent::AppsFlyerAppid();
  const std::string umengId = Settings().AndroidUmengAppid;
  const std::string umengChannel = FennickMobileContent::umengChannel();
  const std::string pangleAppID = Settings().AndroidPangleAppID;
  InitializeSdk(jsonAds, facebookid, appFlyersId, umengId, umengChannel, "", pangleAppID);
}

void FennickMobileAndroid::InitializeSdk(const std::string& jsonAds, const std::string& facebookid,
                                         const std::string& app_flyers_id, const std::string& umengId,
                                         const std::string& umengChannel, const std::string& pk,
                                         const std::string& pangleAppID) {
  const Handles& java = Bound();
  // Fetched before the first start-up call, so a missing asset throws here and does not leave the
  // Java side half started when this overload is called directly.
  const AdManagerSettings& settings = Settings();
  Player::Class();
  // The repeat time is handed over first, then the game's identity through initApi, then the ad
  // set-up through initAdSdk. Mind the activity's place: last in initApi, first in initAdSdk.
  java.PluginClass.CallStatic("setRepeatTime", settings.RepeatTime);
  const JavaObject activity = Player::CurrentActivity();
  java.VelmoraClass.CallStatic("initApi", settings.AndroidGameId, settings.AndroidGameSecret, activity);
  // The attribution argument is always the build's developer key; app_flyers_id is not used.
  java.VelmoraClass.CallStatic("initAdSdk", activity, jsonAds, facebookid,
                               FennickMobileContent::APPSFLYER_DEV_KEY(), umengId, umengChannel, pk,
                               pangleAppID);
}

void FennickMobileAndroid::withLogDebug(bool isDebug) {
  // The Java side is switched first; if that call throws, the bridge's own flag keeps its old
  // value.
  Bound().VelmoraClass.CallStatic("setDebug", isDebug);
  FennickMobileBase::isDebug = isDebug;
}

void FennickMobileAndroid::autoLoadAd() {
  AdManager().Call("autoLoad");
  // Written after the call, here and in most ad operations, so the line means that the Java call
  // returned, not that an ad was loaded or shown.
  FennickLog("andorid_autoLoadAd");
}

// Pause and resume use static methods of the class, so they do not need the ad manager object and
// cannot fail for lack of it.
void FennickMobileAndroid::onPause() { Bound().VelmoraAdManagerClass.CallStatic("onMopubPause"); }
void FennickMobileAndroid::onResume() { Bound().VelmoraAdManagerClass.CallStatic("onMopubResume"); }

// --- Ads -----------------------------------------------------------------------------------------

void FennickMobileAndroid::_LoadInterstitialAd() {
  AdManager().Call("loadInterstitialAd");
  FennickLog("FennickMobileAndroid:_LoadInterstitialAd");
}
void FennickMobileAndroid::_ShowInterstitialAd() {
  AdManager().Call("showInterstitialAd");
  FennickLog("_ShowInterstitialAd");
}
void FennickMobileAndroid::_LoadRewardedInterstitialAd() {
  AdManager().Call("loadRewardedInterstitialAd");
  FennickLog("andorid_LoadRewardedInterstitialAd");
}
void FennickMobileAndroid::_ShowRewardedInterstitialAd() {
  AdManager().Call("showRewardedInterstitialAd");
  FennickLog("andorid_ShowRewardedInterstitialAd");
}
void FennickMobileAndroid::_LoadAppOpenAd() {
  AdManager().Call("fetchAd");
  FennickLog("andorid_LoadAppOpenAd");
}
void FennickMobileAndroid::_ShowAppOpenAd() {
  AdManager().Call("showAdIfAvailable");
  FennickLog("andorid_ShowAppOpenAd");
}
void FennickMobileAndroid::_LoadRewardedVideoAd() {
  AdManager().Call("loadRewardedVideoAd");
  FennickLog("FennickMobileAndroid:_LoadRewardedVideoAd");
}
void FennickMobileAndroid::_ShowRewardedVideoAd() {
  AdManager().Call("showRewardedVideoAd");
  FennickLog("FennickMobileAndroid:_ShowRewardedVideoAd");
}
// The log line is the same as without an identifier, so the log does not tell the two overloads
// apart.
void FennickMobileAndroid::_ShowRewardedVideoAd(const std::string& adid) {
  AdManager().Call("showRewardedVideoAd", adid);
  FennickLog("FennickMobileAndroid:_ShowRewardedVideoAd");
}
// The answer comes straight from Java on each call; nothing is cached here.
bool FennickMobileAndroid::_HasRewardedVideo() { return AdManager().Call<bool>("hasRewardedVideo"); }
bool FennickMobileAndroid::_HasRewardedVideo(const std::string& adId) {
  return AdManager().Call<bool>("hasRewardedVideo", adId);
}
void FennickMobileAndroid::_LoadAndShowBannerAd(AdPosition adPostion, AdSize adSize) {
  // The set-up runs before the log line, so a failing set-up leaves no line. The line then
  // precedes the Java call, so it can appear even when AdManager throws for a missing manager.
  Bound();
  FennickLog("_LoadAndShowBannerAd--" + AdPositionName(adPostion));
  AdManager().Call("loadAndShowBannerAd", Int(adPostion), Int(adSize));
}
void FennickMobileAndroid::_LoadAndShowBannerAd(AdPosition adPostion) {
  Bound();
  FennickLog("_LoadAndShowBannerAd--" + AdPositionName(adPostion));
  // Fixes the size to H_50 and hands on to the overload above, which logs the position again, so
  // one call here gives two equal lines.
  _LoadAndShowBannerAd(adPostion, AdSize::H_50);
}
void FennickMobileAndroid::_HideBannerAd() { AdManager().Call("hideBannerAd"); }
void FennickMobileAndroid::_GetADID() {
  // The manager is fetched before the activity, so a missing manager throws before the activity is
  // read. The identifier is not returned from this call.
  const JavaObject& manager = AdManager();
  manager.Call("getADID", Player::CurrentActivity());
  FennickLog("andorid_GetADID");
}
void FennickMobileAndroid::_consentInformationReset() {
  AdManager().Call("consentInformationReset");
  FennickLog("_consentInformationReset");
}

// --- Sign-in, cloud save and leaderboards --------------------------------------------------------

namespace {
constexpr const char* kLoginActivity = "com.velmora.login.LoginActivity";
constexpr const char* kLoginUtils = "com.velmora.login.LoginUtils";
}  // namespace

// Both sign-ins share the Java method jump, and the number tells them apart: 1 here, 0 in
// _LoginUseFacebook. Writing std::int32_t fixes the type the template deduces.
void FennickMobileAndroid::_LoginUseGoogle() { CallThroughNew(kLoginActivity, "jump", std::int32_t{1}); }
void FennickMobileAndroid::_LoginUseGoogleInClient(const std::string& clientId) {
  CallThroughNew(kLoginActivity, "jumpGoogle", clientId);
}
void FennickMobileAndroid::_LoginUseFacebook() { CallThroughNew(kLoginActivity, "jump", std::int32_t{0}); }
void FennickMobileAndroid::_LogOutGoogle() { CallThroughNew(kLoginUtils, "loginOutToGoogle"); }
void FennickMobileAndroid::_LogOutFacebook() {
  Bound();
  // Spelled out because loginOutToFacebook takes no arguments, whereas CallThroughNew would pass
  // the activity.
  JavaClass::Find(kLoginUtils).New().Class().CallStatic("loginOutToFacebook");
}
void FennickMobileAndroid::_ShareImgByFacebook(const std::string& path) {
  CallThroughNew(kLoginActivity, "jumpShare", path);
}
void FennickMobileAndroid::_openFriendFinderDeepLink() {
  CallThroughNew(kLoginUtils, "openFriendFinderDeepLink");
}
void FennickMobileAndroid::_uploadPhoto(const std::string& path) {
  CallThroughNew(kLoginUtils, "uploadPhoto", path);
}
void FennickMobileAndroid::_uploadVideo(const std::string& path) {
  CallThroughNew(kLoginUtils, "uploadVideo", path);
}

void FennickMobileAndroid::_GameLogin() {
  // GameManager would do the set-up too, but after the activity had been read; the explicit call
  // keeps the set-up first. The load and save operations below follow the same order.
  Bound();
  const JavaObject activity = Player::CurrentActivity();
  GameManager().Call("loginGame", activity);
}
void FennickMobileAndroid::_LoadGame() {
  Bound();
  const JavaObject activity = Player::CurrentActivity();
  // std::nullopt fills the place of the name, so both overloads call loadGame with two arguments.
  GameManager().Call("loadGame", activity, std::nullopt);
}
void FennickMobileAndroid::_LoadGame(const std::string& name) {
  Bound();
  const JavaObject activity = Player::CurrentActivity();
  GameManager().Call("loadGame", activity, name);
}
// The single text is the data to save, not a name, unlike the single text of _LoadGame. The name's
// place is filled with std::nullopt, which keeps data in third position.
void FennickMobileAndroid::_SavedGame(const std::string& data) {
  Bound();
  const JavaObject activity = Player::CurrentActivity();
  GameManager().Call("saveGame", activity, std::nullopt, data);
}
void FennickMobileAndroid::_SavedGame(const std::string& name, const std::string& data) {
  Bound();
  const JavaObject activity = Player::CurrentActivity();
  GameManager().Call("saveGame", activity, name, data);
}
// Nothing on Android: the Java side has no such calls.
void FennickMobileAndroid::_DeleteGame(const std::string& name) { Bound(); }
// No Java method is called, yet the set-up still runs on first use, so a failing set-up shows here
// as well.
void FennickMobileAndroid::_LoadAllGame() { Bound(); }
void FennickMobileAndroid::_ResolveConflictGame(const std::string& name, const std::string& data) { Bound(); }

// The leaderboard operations pass no activity, so the games manager is all they need; GameManager
// does the set-up on the way.
void FennickMobileAndroid::_ShowLeaderBoard() { GameManager().Call("showLeaderBoard"); }
void FennickMobileAndroid::_ShowLeaderBoard(const std::string& id, TimeSpan timeSpan) {
  GameManager().Call("showLeaderBoard", id, Int(timeSpan));
}
void FennickMobileAndroid::_LoadLeaderBoard(const std::string& id, TimeSpan timeSpan) {
  GameManager().Call("loadLeaderBoard", id, Int(timeSpan));
}
void FennickMobileAndroid::_SubmitLeaderBoardScore(const std::string& id, std::int64_t score) {
  // The score stays 64 bits wide on its way to Java, so values above 2147483647 are not cut.
  GameManager().Call("submitLeaderBoardScore", id, score);
}
std::int32_t FennickMobileAndroid::_isGooglePlayServicesAvailable() {
  Bound();
  // Asked of the class and not of the manager object, so the answer is available even when
  // getInstance gives null. Java's number is returned unchanged.
  return JavaClass::Find(kGameManagerClass).CallStatic<std::int32_t>("isGooglePlayServicesAvailable");
}

// --- Reports -------------------------------------------------------------------------------------

void FennickMobileAndroid::_Pay(double cash, std::int32_t source, double coin) {
  // Java takes the source last, so the order differs from this method's: _Pay(4.99, 2, 100)
  // becomes pay(4.99, 100, 2). Swapping the two would still compile, since numbers convert
  // silently in C++.
  Bound().StatisticsClass.CallStatic("pay", cash, coin, source);
  FennickLog("payEvent");
}
void FennickMobileAndroid::_PayItem(double cash, std::int32_t source, const std::string& itemName,
                                    std::int32_t amount, double price) {
  // Shares the Java name pay with _Pay and is told apart by its arguments. The source again moves
  // to the end, behind item name, amount and price.
  Bound().StatisticsClass.CallStatic("pay", cash, itemName, amount, price, source);
  FennickLog("_PayItem");
}
void FennickMobileAndroid::_buyProductEvent(double price, const std::string& productId) {
  Bound().StatisticsClass.CallStatic("buyProduct", price, productId);
  FennickLog("_buyProductEvent");
}
void FennickMobileAndroid::_Buy(const std::string& itemName, std::int32_t amount, double price) {
  Bound().StatisticsClass.CallStatic("buy", itemName, amount, price);
  FennickLog("_Buy");
}
void FennickMobileAndroid::_Use(const std::string& itemName, std::int32_t amount, double price) {
  Bound().StatisticsClass.CallStatic("use", itemName, amount, price);
  FennickLog("_Use");
}
void FennickMobileAndroid::_Bonus(double coin, std::int32_t source) {
  // Here and in _BonusItem the source is already last, so the arguments pass through in their own
  // order; the two share the Java name bonus.
  Bound().StatisticsClass.CallStatic("bonus", coin, source);
  FennickLog("_Bonus");
}
void FennickMobileAndroid::_BonusItem(const std::string& itemName, std::int32_t amount, double price,
                                      std::int32_t source) {
  Bound().StatisticsClass.CallStatic("bonus", itemName, amount, price, source);
  FennickLog("_BonusItem");
}
void FennickMobileAndroid::_StartLevel(const std::string& levelName) {
  Bound().StatisticsClass.CallStatic("startLevel", levelName);
  FennickLog("_StartLevel");
}
void FennickMobileAndroid::_FinishLevel(const std::string& levelName) {
  Bound().StatisticsClass.CallStatic("finishLevel", levelName);
  FennickLog("_FinishLevel");
}
void FennickMobileAndroid::_FailLevel(const std::string& levelName) {
  Bound().StatisticsClass.CallStatic("failLevel", levelName);
  FennickLog("_FailLevel");
}

namespace {
// The custom events: the key and the label's JSON, then the fixed line (never the key).
void CustomEvent(const char* method, const std::string& key, const std::optional<LabelDictionary>& lable) {
  // The label is turned into text before the set-up, so an error in the conversion comes before
  // Java is involved.
  const std::string json = LabelJson(lable);
  Bound().StatisticsClass.CallStatic(method, key, json);
  FennickMobileBase::FennickLog("_CustomEvent--key");
}
}  // namespace

// This and the four operations below differ in the Java method name alone; the label handling and
// the log line are common, so the log does not show which service an event went to.
void FennickMobileAndroid::_CustomEvent(const std::string& key, const std::optional<LabelDictionary>& lable) {
  CustomEvent("customEvent", key, lable);
}
void FennickMobileAndroid::_CustomEventFacebook(const std::string& key,
                                                const std::optional<LabelDictionary>& lable) {
  CustomEvent("customEventFacebook", key, lable);
}
void FennickMobileAndroid::_CustomEventFirebase(const std::string& key,
                                                const std::optional<LabelDictionary>& lable) {
  CustomEvent("customEventFirebase", key, lable);
}
void FennickMobileAndroid::_CustomEventAppsflyer(const std::string& key,
                                                 const std::optional<LabelDictionary>& lable) {
  CustomEvent("customEventAf", key, lable);
}
void FennickMobileAndroid::_CustomEventUmeng(const std::string& key,
                                             const std::optional<LabelDictionary>& lable) {
  CustomEvent("customEventUm", key, lable);
}
void FennickMobileAndroid::_CustomLogEventFacebook(const std::string& key, double valueToSum,
                                                   const std::optional<LabelDictionary>& lable) {
  const std::string json = LabelJson(lable);
  // The value to sum goes between key and label, which is why the common CustomEvent helper does
  // not fit.
  Bound().StatisticsClass.CallStatic("faceBookLogEvent", key, valueToSum, json);
  FennickLog("_CustomLogEventFacebook");
}
void FennickMobileAndroid::_VelmoraGameInfo(const std::optional<LabelDictionary>& lable) {
  // An ordinary custom event under a fixed key, so it also leaves the common custom-event line in
  // the log.
  _CustomEvent("velmoragameinfo", lable);
}

// --- Notifications, sharing, web pages and review ------------------------------------------------

void FennickMobileAndroid::_SetLocalNotification(std::int32_t id, const std::string& title,
                                                 const std::string& content, std::int32_t delayTime) {
  // The delay is handed on unconverted, so its unit is the one the Java method expects. Nothing
  // here records the id; a caller that wants to cancel this notification has to keep it.
  Bound().NotificationClass.CallStatic("SetLocalNotification", id, title, content, delayTime);
}
void FennickMobileAndroid::_CancelLocalNotification(std::int32_t id) {
  Bound().NotificationClass.CallStatic("CancelLocalNotification", id);
}
void FennickMobileAndroid::_CancelAllLocalNotification() {
  Bound().NotificationClass.CallStatic("CancelAllLocalNotification");
}
void FennickMobileAndroid::_ShareText(const std::string& extraText) {
  Bound();
  // Looked up on each call because it is not among the shared handles; its method is static, so no
  // object is made.
  const JavaClass share = JavaClass::Find("com.velmora.core.utils.ShareUtil");
  share.CallStatic("shareText", Player::CurrentActivity(), extraText);
}
void FennickMobileAndroid::_ShowWebView(const std::string& url) {
  CallThroughNew("com.velmora.webview.WebViewUtil", "openHtml", url);
}
void FennickMobileAndroid::_showFeedBackHtml(const std::optional<LabelDictionary>& lable) {
  const Handles& java = Bound();
  const std::string json = LabelJson(lable);
  java.VelmoraClass.CallStatic("showFeedBackHtml", Player::CurrentActivity(), json);
}
void FennickMobileAndroid::_FeedBackSubmit(const std::string& msg, const std::string& connect,
                                           const std::string& docInfo) {
  // Unlike the feedback page above, this passes no activity, just the three texts.
  Bound().VelmoraClass.CallStatic("feedback", msg, connect, docInfo);
}
void FennickMobileAndroid::_Showbbs(const std::string& bbsId, const std::string& userId) {
  const Handles& java = Bound();
  java.VelmoraClass.CallStatic("showbbs", Player::CurrentActivity(), bbsId, userId);
}
void FennickMobileAndroid::_ShowBBSWithEmail(const std::string& bbsId, const std::string& emial) {
  const Handles& java = Bound();
  java.VelmoraClass.CallStatic("showbbsEmail", Player::CurrentActivity(), bbsId, emial);
}
void FennickMobileAndroid::_ShowGameRecommendView() {
  const Handles& java = Bound();
  java.VelmoraClass.CallStatic("showGameRecommend", Player::CurrentActivity());
}
void FennickMobileAndroid::launchReview() {
  Bound();
  const JavaClass review = JavaClass::Find("com.velmora.google.GoogleReviewManager");
  review.CallStatic("launchReview", Player::CurrentActivity());
}
void FennickMobileAndroid::_hideLoading() {
  Bound();
  // An instance method of the activity itself, so the app's activity class has to provide
  // hideLoading.
  Player::CurrentActivity().Call("hideLoading");
}

/*
 * Turns named SDK messages into typed C++ events. OnCreated sets up the route: two tables pair a
 * message name with a member function, and a lambda bound to the component is exposed under that
 * name. An ad message then runs as one synchronous chain of handler, console line and event, while
 * result messages skip the console line. Banner, interstitial and rewarded-video messages come in
 * two families, one with the Java text and one mostly with fixed texts, that meet in the same
 * raising operations. The shared state is instance_, recorded by OnCreated and cleared by
 * ResetForTests.
 */
#include "sdkbridge/FennickMobileManger.h"

#include <utility>

#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "sdkbridge/FennickMobile.h"

// Defined here, not in the header: a game module compiled against the header then binds to the
// player's one copy instead of keeping a hidden one of its own.
engine::Ref<FennickMobileManger> FennickMobileManger::instance_;

namespace {
// Internal to this file. The text is taken as a view, so a caller may pass a temporary string: it
// lives until the call returns.
void Line(std::string_view text) { engine::Console::Log(text); }
}  // namespace

void FennickMobileManger::OnCreated() {
  // A further receiver created while one is recorded does not replace it, so subscribers who came
  // through Instance() stay attached to the object they know. The later one still runs the rest of
  // this method and exposes its own handlers, which raise its own events, not those of the
  // recorded receiver.
  if (instance_.IsNull()) instance_ = this;
  // Tested on the transform because only a root object is kept. With the component on a child
  // object the call is skipped, and nothing here carries that object past a scene load.
  if (GetTransform().Parent() == nullptr) engine::KeepAcrossSceneLoads(&GetObject());

  using TextHandler = void (FennickMobileManger::*)(const std::string&);
  using BareHandler = void (FennickMobileManger::*)();
  // The string is the name a message is matched by, so it must stay exactly as the sender spells
  // it, even if the C++ method is renamed. A new handler also needs a row here, or in the table
  // below if it takes no text; otherwise no message reaches it. The tables are static because
  // member pointers hold no object: they are built once, on the first call, and serve every
  // component.
  static const std::pair<const char*, TextHandler> kTextMessages[] = {
      {"bannerDidLoadAd", &FennickMobileManger::bannerDidLoadAd},
      {"bannerDidFailToLoadWithMsg", &FennickMobileManger::bannerDidFailToLoadWithMsg},
      {"bannerDidReceiveTapEvent", &FennickMobileManger::bannerDidReceiveTapEvent},
      {"interstitialDidLoadAd", &FennickMobileManger::interstitialDidLoadAd},
      {"interstitialDidFailToLoadWithMsg", &FennickMobileManger::interstitialDidFailToLoadWithMsg},
      {"interstitialDidReceiveTapEvent", &FennickMobileManger::interstitialDidReceiveTapEvent},
      {"interstitialDidAppear", &FennickMobileManger::interstitialDidAppear},
      {"interstitialDidDisappear", &FennickMobileManger::interstitialDidDisappear},
      {"rewardedVideoDidLoadAd", &FennickMobileManger::rewardedVideoDidLoadAd},
      {"rewardedVideoDidFailToLoadWithMsg", &FennickMobileManger::rewardedVideoDidFailToLoadWithMsg},
      {"rewardedVideoDidReceiveTapEvent", &FennickMobileManger::rewardedVideoDidReceiveTapEvent},
      {"rewardedVideoDidAppear", &FennickMobileManger::rewardedVideoDidAppear},
      {"rewardedVideoDidDisappear", &FennickMobileManger::rewardedVideoDidDisappear},
      {"rewardedVideoAdShouldReward", &FennickMobileManger::rewardedVideoAdShouldReward},
      {"rewardedInterstitialDidLoadAd", &FennickMobileManger::rewardedInterstitialDidLoadAd},
      {"rewardedInterstitialDidFailToLoadWithMsg",
       &FennickMobileManger::rewardedInterstitialDidFailToLoadWithMsg},
      {"rewardedInterstitialDidAppear", &FennickMobileManger::rewardedInterstitialDidAppear},
      {"rewardedInterstitialDidDisappear", &FennickMobileManger::rewardedInterstitialDidDisappear},
      {"rewardedInterstitialAdShouldReward", &FennickMobileManger::rewardedInterstitialAdShouldReward},
      {"rewardedInterstitialAdDidFailToPlayWithMsg",
       &FennickMobileManger::rewardedInterstitialAdDidFailToPlayWithMsg},
      {"appOpenAdDidLoad", &FennickMobileManger::appOpenAdDidLoad},
      {"appOpenAdDidFailToLoad", &FennickMobileManger::appOpenAdDidFailToLoad},
      {"appOpenAdDidAppear", &FennickMobileManger::appOpenAdDidAppear},
      {"appOpenAdDidDisappear", &FennickMobileManger::appOpenAdDidDisappear},
      {"onBannerFailed", &FennickMobileManger::onBannerFailed},
      {"onInterstitialFailed", &FennickMobileManger::onInterstitialFailed},
      {"onRewardedVideoLoadFailure", &FennickMobileManger::onRewardedVideoLoadFailure},
      {"loginDidComplete", &FennickMobileManger::loginDidComplete},
      {"onGetADID", &FennickMobileManger::onGetADID},
      {"hasRewardedVideo", &FennickMobileManger::hasRewardedVideo},
      {"ConversionData", &FennickMobileManger::ConversionData},
      {"ImpressionData", &FennickMobileManger::ImpressionData},
      {"loginUseGoogleDidComplete", &FennickMobileManger::loginUseGoogleDidComplete},
      {"loginUseFacebookDidComplete", &FennickMobileManger::loginUseFacebookDidComplete},
      {"feedBackSubmitComplected", &FennickMobileManger::feedBackSubmitComplected},
      {"webviewDidOpen", &FennickMobileManger::webviewDidOpen},
      {"webviewDidClose", &FennickMobileManger::webviewDidClose},
      {"loginGame", &FennickMobileManger::loginGame},
      {"loadGame", &FennickMobileManger::loadGame},
      {"saveGame", &FennickMobileManger::saveGame},
      {"deleteGame", &FennickMobileManger::deleteGame},
      {"loadAllGame", &FennickMobileManger::loadAllGame},
      {"resolveConflictGame", &FennickMobileManger::resolveConflictGame},
      {"PlayerLeaderboardScore", &FennickMobileManger::PlayerLeaderboardScore},
      {"downLoadHighScore", &FennickMobileManger::downLoadHighScore},
      {"facebookShareComplete", &FennickMobileManger::facebookShareComplete},
      {"facebookUploadComplete", &FennickMobileManger::facebookUploadComplete},
      {"facebookFriendFinderResult", &FennickMobileManger::facebookFriendFinderResult},
      {"signOut", &FennickMobileManger::signOut},
      {"facebookLoginDeleteResult", &FennickMobileManger::facebookLoginDeleteResult},
  };
  // These take nothing: the message's text is ignored.
  static const std::pair<const char*, BareHandler> kBareMessages[] = {
      {"onBannerLoaded", &FennickMobileManger::onBannerLoaded},
      {"onBannerClicked", &FennickMobileManger::onBannerClicked},
      {"onInterstitialLoaded", &FennickMobileManger::onInterstitialLoaded},
      {"onInterstitialShown", &FennickMobileManger::onInterstitialShown},
      {"onInterstitialClicked", &FennickMobileManger::onInterstitialClicked},
      {"onInterstitialDismissed", &FennickMobileManger::onInterstitialDismissed},
      {"onRewardedVideoLoadSuccess", &FennickMobileManger::onRewardedVideoLoadSuccess},
      {"onRewardedVideoClicked", &FennickMobileManger::onRewardedVideoClicked},
      {"onRewardedVideoClosed", &FennickMobileManger::onRewardedVideoClosed},
      {"onRewardedVideoCompleted", &FennickMobileManger::onRewardedVideoCompleted},
      {"onRewardedVideoStarted", &FennickMobileManger::onRewardedVideoStarted},
  };
  // Binds the table's member pointers to this component. The message "bannerDidLoadAd" with text
  // "x", for example, ends up as this->bannerDidLoadAd("x"). The init-capture copies the member
  // pointer into the lambda, since C++17 does not let a lambda capture a structured binding by its
  // plain name. The captured this is a bare pointer, so an exposed lambda must not run after the
  // component is gone.
  for (const auto& [name, handler] : kTextMessages)
    ExposeMethod(name,
                 Method([this, handler = handler](const std::string& text) { (this->*handler)(text); }));
  // Same binding for handlers without a parameter. Spelling out std::function<void()> fixes the
  // argument's type, as a lambda on its own has a unique unnamed one.
  for (const auto& [name, handler] : kBareMessages)
    ExposeMethod(name, std::function<void()>([this, handler = handler] { (this->*handler)(); }));
}

// Forwards without comparing this to instance_, so the facade hears from whichever receiver gets
// the call, recorded or not.
void FennickMobileManger::OnPaused(bool paused) {
  if (paused)
    FennickMobile::onPause();
  else
    FennickMobile::onResume();
}

// --- Ad messages that carry the Java text --------------------------------------------------------

void FennickMobileManger::bannerDidLoadAd(const std::string& stateStr) {
  // The line is written before the event is raised, here and in the handlers below, so the console
  // shows that the message arrived even if a subscriber throws.
  Line("_bannerDidLoadAd");
  // onBannerLoaded raises the same event through this operation. A subscriber can tell the two
  // sources apart only by the text.
  EmitAdLoadedEvent(stateStr);
}
// The text goes out as the first argument of the failure event, the same place where
// onBannerFailed puts its errorMsg.
void FennickMobileManger::bannerDidFailToLoadWithMsg(const std::string& stateStr) {
  Line("_bannerDidFailToLoadWithMsg");
  EmitAdFailedEvent(stateStr);
}
void FennickMobileManger::bannerDidReceiveTapEvent(const std::string& stateStr) {
  Line("_bannerDidReceiveTapEvent");
  EmitAdClickedEvent(stateStr);
}
// This and the four interstitial handlers after it share their events with onInterstitialLoaded,
// onInterstitialFailed, onInterstitialClicked, onInterstitialShown and onInterstitialDismissed, so
// one subscription covers both families.
void FennickMobileManger::interstitialDidLoadAd(const std::string& stateStr) {
  Line("_interstitialDidLoadAd");
  EmitInterstitialLoadedEvent(stateStr);
}
void FennickMobileManger::interstitialDidFailToLoadWithMsg(const std::string& stateStr) {
  Line("_interstitialDidFailToLoadWithMsg");
  EmitInterstitialFailedEvent(stateStr);
}
void FennickMobileManger::interstitialDidReceiveTapEvent(const std::string& stateStr) {
  Line("_interstitialDidReceiveTapEvent");
  EmitInterstitialClickedEvent(stateStr);
}
void FennickMobileManger::interstitialDidAppear(const std::string& stateStr) {
  Line("_interstitialDidAppear");
  EmitInterstitialShownEvent(stateStr);
}
void FennickMobileManger::interstitialDidDisappear(const std::string& stateStr) {
  Line("_interstitialDidDisappear");
  EmitInterstitialDismissedEvent(stateStr);
}
void FennickMobileManger::rewardedVideoDidLoadAd(const std::string& stateStr) {
  Line("_rewardedVideoDidLoadAd");
  EmitRewardedVideoLoadedEvent(stateStr);
}
void FennickMobileManger::rewardedVideoDidFailToLoadWithMsg(const std::string& stateStr) {
  Line("_rewardedVideoDidFailToLoadWithMsg");
  EmitRewardedVideoFailedEvent(stateStr);
}
void FennickMobileManger::rewardedVideoDidReceiveTapEvent(const std::string& stateStr) {
  Line("_rewardedVideoDidReceiveTapEvent");
  EmitRewardedVideoClickedEvent(stateStr);
}
// Appearing here and onRewardedVideoStarted in the other family both count as "shown" for
// subscribers.
void FennickMobileManger::rewardedVideoDidAppear(const std::string& stateStr) {
  Line("_rewardedVideoDidAppear");
  EmitRewardedVideoShownEvent(stateStr);
}
void FennickMobileManger::rewardedVideoDidDisappear(const std::string& stateStr) {
  Line("_rewardedVideoAdShouldReward");
  EmitRewardedVideoClosedEvent(stateStr);
}
// The text is not read for an amount: "abc" reaches subscribers as ("abc", "", 1.0f). Closing is a
// separate message with its own event, and this class keeps no link between the two, so a
// subscriber that needs both must track them itself.
void FennickMobileManger::rewardedVideoAdShouldReward(const std::string& stateStr) {
  Line("_rewardedVideoAdShouldReward");
  EmitRewardedVideoReceivedRewardEvent(stateStr);
}
// The rewarded-interstitial messages have no fixed-text counterparts, so their events carry the
// Java text whenever a message raises them.
void FennickMobileManger::rewardedInterstitialDidLoadAd(const std::string& stateStr) {
  Line("_rewardedInterstitialDidLoadAd");
  EmitRewardedInterstitialDidLoadAd(stateStr);
}
void FennickMobileManger::rewardedInterstitialDidFailToLoadWithMsg(const std::string& stateStr) {
  Line("_rewardedInterstitialDidFailToLoadWithMsg");
  EmitRewardedInterstitialDidFailToLoadWithMsg(stateStr);
}
void FennickMobileManger::rewardedInterstitialDidAppear(const std::string& stateStr) {
  Line("_rewardedInterstitialDidAppear");
  EmitRewardedInterstitialDidAppear(stateStr);
}
void FennickMobileManger::rewardedInterstitialDidDisappear(const std::string& stateStr) {
  Line("_rewardedInterstitialDidDisappear");
  EmitRewardedInterstitialDidDisappear(stateStr);
}
void FennickMobileManger::rewardedInterstitialAdShouldReward(const std::string& stateStr) {
  // Unlike most ad lines, this one includes the text: "ok" gives
  // "_rewardedInterstitialAdShouldReward--ok". It is written with or without subscribers; the
  // second line, from the raising operation, needs at least one.
  Line("_rewardedInterstitialAdShouldReward--" + stateStr);
  EmitRewardedInterstitialAdShouldReward(stateStr);
}
void FennickMobileManger::rewardedInterstitialAdDidFailToPlayWithMsg(const std::string& stateStr) {
  Line("_rewardedInterstitialAdDidFailToPlayWithMsg");
  EmitRewardedInterstitialAdDidFailToPlayWithMsg(stateStr);
}

namespace {
// The app-open messages: their line with the text, then, only with subscribers, the event's
// name and the event.
template <class Event, class... Rest>
void AppOpen(std::string_view line, std::string_view eventName, Event& event, const std::string& text,
             const Rest&... rest) {
  // The view is copied into a std::string first because a string_view cannot be joined to a
  // std::string with +. With the text "ok", appOpenAdDidLoad logs "_appOpenAdDidLoad--ok".
  Line(std::string(line) + text);
  // The early return keeps the event's name off the console when nobody listens. Subscriptions may
  // change on another thread between this test and the raise, so the name line shows that someone
  // was listening, not that a subscriber was called.
  if (event.Empty()) return;
  Line(eventName);
  // The text always comes first. The pack is empty for the one-text events and supplies the second
  // argument for the failure event.
  event(text, rest...);
}
}  // namespace

void FennickMobileManger::appOpenAdDidLoad(const std::string& stateStr) {
  AppOpen("_appOpenAdDidLoad--", "MOnAppOpenAdLoadedEvent", MOnAppOpenAdLoadedEvent, stateStr);
}
void FennickMobileManger::appOpenAdDidFailToLoad(const std::string& stateStr) {
  // MOnAppOpenAdFailedEvent takes two texts, so the empty string is passed as the extra argument.
  // It is a temporary that lives until AppOpen returns, long enough for the subscribers called
  // inside it.
  AppOpen("_appOpenAdDidFailToLoad--", "MOnAppOpenAdFailedEvent", MOnAppOpenAdFailedEvent, stateStr,
          std::string());
}
void FennickMobileManger::appOpenAdDidAppear(const std::string& stateStr) {
  AppOpen("_appOpenAdDidAppear--", "MOnAppOpenAdShownEvent", MOnAppOpenAdShownEvent, stateStr);
}
void FennickMobileManger::appOpenAdDidDisappear(const std::string& stateStr) {
  AppOpen("_appOpenAdDidDisappear--", "MOnAppOpenAdClosedEvent", MOnAppOpenAdClosedEvent, stateStr);
}

// --- Ad messages with a fixed text ---------------------------------------------------------------

void FennickMobileManger::onBannerLoaded() {
  // The literals in this group become temporary strings that are destroyed once the raising
  // operation returns. A subscriber that needs the text later must copy it rather than keep the
  // reference.
  Line("Android_onBannerLoaded");
  EmitAdLoadedEvent("Android_onBannerLoaded");
}
// Has its row in the text table, unlike its neighbours, because the failure reason comes with the
// message. The same holds for onInterstitialFailed and onRewardedVideoLoadFailure.
void FennickMobileManger::onBannerFailed(const std::string& errorMsg) {
  Line("Android_onBannerFailed");
  EmitAdFailedEvent(errorMsg);
}
void FennickMobileManger::onBannerClicked() {
  Line("Android_onBannerClicked");
  EmitAdClickedEvent("Android_onBannerClicked");
}
void FennickMobileManger::onInterstitialLoaded() {
  Line("Android_onInterstitialLoaded");
  EmitInterstitialLoadedEvent("Android_onInterstitialLoaded");
}
void FennickMobileManger::onInterstitialFailed(const std::string& errorMsg) {
  Line("Android_onInterstitialFailed");
  EmitInterstitialFailedEvent(errorMsg);
}
void FennickMobileManger::onInterstitialShown() {
  Line("Android_onInterstitialShown");
  EmitInterstitialShownEvent("Android_onInterstitialShown");
}
void FennickMobileManger::onInterstitialClicked() {
  Line("Android_onInterstitialClicked");
  EmitInterstitialClickedEvent("Android_onInterstitialClicked");
}
void FennickMobileManger::onInterstitialDismissed() {
  Line("Android_onInterstitialDismissed");
  EmitInterstitialDismissedEvent("Android_onInterstitialDismissed");
}
void FennickMobileManger::onRewardedVideoLoadSuccess() {
  Line("Android_onRewardedVideoLoadSuccess");
  EmitRewardedVideoLoadedEvent("onRewardedVideoLoadSuccess");
}
void FennickMobileManger::onRewardedVideoLoadFailure(const std::string& errorMsg) {
  Line("Android_onRewardedVideoLoadFailure");
  EmitRewardedVideoFailedEvent(errorMsg);
}
void FennickMobileManger::onRewardedVideoClicked() {
  Line("Android_onRewardedVideoClicked");
  EmitRewardedVideoClickedEvent("Android_onRewardedVideoClicked");
}
void FennickMobileManger::onRewardedVideoClosed() {
  Line("Android_onRewardedVideoClosed");
  EmitRewardedVideoClosedEvent("Android_onRewardedVideoClosed");
}
// In this family completion is what raises the reward event: subscribers get
// ("Android_onRewardedVideoCompleted", "", 1.0f). Nothing here removes duplicates, so if
// rewardedVideoAdShouldReward also arrives for the same video, the reward event is raised twice.
void FennickMobileManger::onRewardedVideoCompleted() {
  Line("Android_onRewardedVideoCompleted");
  EmitRewardedVideoReceivedRewardEvent("Android_onRewardedVideoCompleted");
}
// Starting is reported through the "shown" event; there is no separate event for playback.
void FennickMobileManger::onRewardedVideoStarted() {
  Line("Android_onRewardedVideoStarted");
  EmitRewardedVideoShownEvent("Android_onRewardedVideoStarted");
}

// --- Result messages -----------------------------------------------------------------------------

void FennickMobileManger::loginDidComplete(const std::string& json) { MloginDidCompleteEvent(json); }
void FennickMobileManger::onGetADID(const std::string& adid) { MGetADIDEvent(adid); }

void FennickMobileManger::hasRewardedVideo(const std::string& json) {
  // Stays without a value unless the text parses to an object. The empty text is kept away from
  // the parser, which would reject it and cause an error line. So "" and "[1]" give no dictionary
  // silently, "abc" gives none with an error, and {"a":1} gives a dictionary with one member.
  std::optional<Dictionary> dictionary;
  if (!json.empty()) {
    // The Java side's text is outside input: a broken one is reported, never thrown at the
    // message delivery, and subscribers still hear that no dictionary came.
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    // Must be tested before is_object(): a discarded value is not an object either, so the failure
    // would otherwise pass without a report. The object check in turn protects get_ref, which
    // throws on a type mismatch. Moving the members out is fine because parsed is a local that is
    // not used again.
    if (parsed.is_discarded())
      engine::Console::Error("hasRewardedVideo: the text is not JSON, raising no dictionary");
    else if (parsed.is_object())
      dictionary = std::move(parsed.get_ref<Dictionary&>());
  }
  // Placed after all branches so that each message raises the event once, whatever its text. "{}"
  // arrives as a dictionary that is present but empty, which subscribers must tell apart from no
  // dictionary.
  EmithasRewardedVideoEvent(dictionary);
}

void FennickMobileManger::ConversionData(const std::string& data) { MOnConversionDataEvent(data); }
void FennickMobileManger::ImpressionData(const std::string& data) { MOnImpressionDataEvent(data); }
// The Google and Facebook logins have events of their own; a subscriber to MloginDidCompleteEvent
// hears neither.
void FennickMobileManger::loginUseGoogleDidComplete(const std::string& data) { MloginUseGoogleEvent(data); }
void FennickMobileManger::loginUseFacebookDidComplete(const std::string& data) {
  MloginUseFacebookEvent(data);
}
void FennickMobileManger::feedBackSubmitComplected(const std::string& json) { MfeedBackSubmitEvent(json); }
void FennickMobileManger::webviewDidOpen(const std::string& s) { MWebviewOpenEvent(s); }
void FennickMobileManger::webviewDidClose(const std::string& s) { MWebviewCloseEvent(s); }
// The parameter is called json here and in the handlers that follow, but its form is not checked:
// an empty or malformed text is handed on as it came, and parsing errors are the subscriber's to
// handle.
void FennickMobileManger::loginGame(const std::string& json) { MloginGameEvent(json); }
void FennickMobileManger::loadGame(const std::string& json) { MloadGameEvent(json); }
void FennickMobileManger::saveGame(const std::string& json) { MsaveGameEvent(json); }
void FennickMobileManger::deleteGame(const std::string& json) { MdeleteGameEvent(json); }
void FennickMobileManger::loadAllGame(const std::string& json) { MloadAllGameEvent(json); }
void FennickMobileManger::resolveConflictGame(const std::string& json) { MresolveConflictGameEvent(json); }
void FennickMobileManger::PlayerLeaderboardScore(const std::string& json) {
  MPlayerLeaderboardScoreEvent(json);
}
// Raises the same event as PlayerLeaderboardScore. The event does not say which message caused it,
// so a subscriber that cares must find out from the text.
void FennickMobileManger::downLoadHighScore(const std::string& json) { MPlayerLeaderboardScoreEvent(json); }
void FennickMobileManger::facebookShareComplete(const std::string& s) { MShareCompleteEvent(s); }
void FennickMobileManger::facebookUploadComplete(const std::string& s) { MFacebookUploadCompleteEvent(s); }
void FennickMobileManger::facebookFriendFinderResult(const std::string& s) {
  MFacebookFriendFinderResultEvent(s);
}
void FennickMobileManger::signOut(const std::string& s) { MOnGoogleSignOutEvent(s); }
void FennickMobileManger::facebookLoginDeleteResult(const std::string& s) {
  MFacebookLoginDeleteResultEvent(s);
}

// --- Raising operations --------------------------------------------------------------------------

void FennickMobileManger::EmitAdLoadedEvent(const std::string& text) { MOnAdLoadedEvent(text, 0.0f); }
// The reason is in the first argument: a text "no fill" arrives as ("no fill", "").
void FennickMobileManger::EmitAdFailedEvent(const std::string& text) { MOnAdFailedEvent(text, ""); }
void FennickMobileManger::EmitAdClickedEvent(const std::string& text) { MOnAdClickedEvent(text); }
void FennickMobileManger::EmitInterstitialLoadedEvent(const std::string& text) {
  MOnInterstitialLoadedEvent(text);
}
void FennickMobileManger::EmitInterstitialFailedEvent(const std::string& text) {
  MOnInterstitialFailedEvent(text, "");
}
void FennickMobileManger::EmitInterstitialDismissedEvent(const std::string& text) {
  MOnInterstitialDismissedEvent(text);
}
void FennickMobileManger::EmitInterstitialShownEvent(const std::string& text) {
  MOnInterstitialShownEvent(text);
}
void FennickMobileManger::EmitInterstitialClickedEvent(const std::string& text) {
  MOnInterstitialClickedEvent(text);
}
void FennickMobileManger::EmitRewardedVideoLoadedEvent(const std::string& text) {
  MOnRewardedVideoLoadedEvent(text);
}
// No handler in the tables leads here, nor to the expired and failed-to-play operations for
// rewarded video below. Their events are raised by calling these public methods directly.
void FennickMobileManger::EmitRewardedVideoLoadedCacheEvent(const std::string& text) {
  MOnRewardedVideoLoadedCacheEvent(text);
}
void FennickMobileManger::EmitRewardedVideoShownEvent(const std::string& text) {
  MOnRewardedVideoShownEvent(text);
}
void FennickMobileManger::EmitRewardedVideoFailedEvent(const std::string& text) {
  MOnRewardedVideoFailedEvent(text, "");
}
void FennickMobileManger::EmitRewardedVideoClickedEvent(const std::string& text) {
  MOnRewardedVideoClickedEvent(text);
}
void FennickMobileManger::EmitRewardedVideoExpiredEvent(const std::string& text) {
  MOnRewardedVideoExpiredEvent(text);
}
void FennickMobileManger::EmitRewardedVideoFailedToPlayEvent(const std::string& text) {
  MOnRewardedVideoFailedToPlayEvent(text, "");
}
// Both the reward message and the completion message end here. The number is a constant, so even a
// text of "5" is raised with 1.0f.
void FennickMobileManger::EmitRewardedVideoReceivedRewardEvent(const std::string& text) {
  MOnRewardedVideoReceivedRewardEvent(text, "", 1.0f);
}
void FennickMobileManger::EmitRewardedVideoClosedEvent(const std::string& text) {
  MOnRewardedVideoClosedEvent(text);
}
void FennickMobileManger::EmitRewardedInterstitialDidLoadAd(const std::string& text) {
  MOnRewardedInterstitialLoadedEvent(text);
}
void FennickMobileManger::EmitRewardedInterstitialDidFailToLoadWithMsg(const std::string& text) {
  MOnRewardedInterstitialFailedEvent(text, "");
}
void FennickMobileManger::EmitRewardedInterstitialDidAppear(const std::string& text) {
  MOnRewardedInterstitialShownEvent(text);
}
void FennickMobileManger::EmitRewardedInterstitialDidDisappear(const std::string& text) {
  MOnRewardedInterstitialClosedEvent(text);
}
void FennickMobileManger::EmitRewardedInterstitialAdShouldReward(const std::string& text) {
  // The test guards the console line, not the raise, since an event without subscribers simply
  // drops the message. With one subscriber and the text "ok", the console shows the handler's line
  // ending in "--ok" and then this one; with none, only the handler's.
  if (MOnRewardedInterstitialReceivedRewardEvent.Empty()) return;
  Line("EmitRewardedInterstitialAdShouldReward");
  MOnRewardedInterstitialReceivedRewardEvent(text, "", 1.0f);
}
void FennickMobileManger::EmitRewardedInterstitialAdDidFailToPlayWithMsg(const std::string& text) {
  MOnRewardedInterstitialFailedToPlayEvent(text, "");
}
// The reference points to a local of hasRewardedVideo, so a subscriber that wants to keep the
// dictionary must copy it.
void FennickMobileManger::EmithasRewardedVideoEvent(const std::optional<Dictionary>& dictionary) {
  MhasRewardedVideoEvent(dictionary);
}

namespace {
// Hands ResetForTests to the process state during static initialization. It stands after the
// definition of instance_ because statics in one source file are initialized in order, so
// instance_ already exists at this point. A reset clears the record and not the events, and a
// receiver that is still alive is not recorded again by itself: Instance() returns nullptr until
// another OnCreated runs.
const engine::ProcessState::Holder holder{"FennickMobileManger", engine::ProcessState::Stage::System,
                                          &FennickMobileManger::ResetForTests};
}  // namespace

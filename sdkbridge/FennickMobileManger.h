#pragma once
// The receiver of the Java SDK's messages to the persistent object "FennickMobile": each message
// is re-raised as a public event for the game modules, who subscribe through Instance().
//
//   FennickMobileManger::Instance()->MOnRewardedVideoClosedEvent += [](const std::string& s) { ... };
//
// Messages arrive through engine::MessageQueue (object "FennickMobile", the message's name, one
// text) and are handled one at a time in the frame's message phase. Each is logged or not as its
// method says, then raised as its event: subscribers run in subscription order; with none the
// message is dropped (nothing is kept for later subscribers). Texts pass on unchanged. A
// subscriber that throws ends the handling of that message: later subscribers miss it and the
// error goes to the engine console through the message delivery. The only message whose text is
// read is hasRewardedVideo (a JSON object; see there).
//
// The receiver also forwards the app's pause and resume to the facade (FennickMobile::onPause and
// onResume) and hosts the frame-stepped tasks of the editor implementation.
//
// Events with two texts always get "" as the second; the number of MOnAdLoadedEvent is always 0;
// the reward events always get "" and 1.
//
// Main thread only, apart from subscribing and unsubscribing, which are safe from any thread.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Utility/Event.h"
#include "engine/core/Component.h"
#include "engine/core/Entity.h"

class FennickMobileManger : public engine::Component {
 public:
  // Text keys to values: nested objects as dictionaries, arrays as lists, texts, floating-point
  // numbers, 64-bit integers and booleans.
  using Dictionary = nlohmann::json::object_t;

  using TextEvent = Wrenfel::Event<const std::string&>;
  using TextTextEvent = Wrenfel::Event<const std::string&, const std::string&>;
  using TextNumberEvent = Wrenfel::Event<const std::string&, float>;
  using RewardEvent = Wrenfel::Event<const std::string&, const std::string&, float>;
  using DictionaryEvent = Wrenfel::Event<const std::optional<Dictionary>&>;

  // The recorded live receiver, or nullptr.
  static FennickMobileManger* Instance() { return instance_.Get(); }

  // --- Events, in declaration order --------------------------------------------------------------
  TextEvent MFacebookLoginDeleteResultEvent;
  TextEvent MGetADIDEvent;
  TextEvent MFacebookFriendFinderResultEvent;
  TextEvent MFacebookUploadCompleteEvent;
  TextEvent MShareCompleteEvent;
  TextEvent MPlayerLeaderboardScoreEvent;
  TextEvent MsaveGameEvent;
  TextEvent MloadGameEvent;
  TextEvent MdeleteGameEvent;
  TextEvent MloadAllGameEvent;
  TextEvent MresolveConflictGameEvent;
  TextEvent MloginGameEvent;
  TextEvent MWebviewOpenEvent;
  TextEvent MWebviewCloseEvent;
  TextEvent MfeedBackSubmitEvent;
  TextEvent MloginUseFacebookEvent;
  TextEvent MloginUseGoogleEvent;
  TextEvent MOnConversionDataEvent;
  TextEvent MOnImpressionDataEvent;
  TextEvent MloginDidCompleteEvent;
  DictionaryEvent MhasRewardedVideoEvent;
  TextNumberEvent MOnAdLoadedEvent;
  TextTextEvent MOnAdFailedEvent;
  TextEvent MOnAdClickedEvent;
  TextEvent MOnInterstitialLoadedEvent;
  TextTextEvent MOnInterstitialFailedEvent;
  TextEvent MOnInterstitialDismissedEvent;
  TextEvent MOnInterstitialShownEvent;
  TextEvent MOnInterstitialClickedEvent;
  TextEvent MOnRewardedVideoLoadedEvent;
  TextEvent MOnRewardedVideoLoadedCacheEvent;
  TextTextEvent MOnRewardedVideoFailedEvent;
  TextEvent MOnRewardedVideoShownEvent;
  TextEvent MOnRewardedVideoClickedEvent;
  TextEvent MOnRewardedVideoExpiredEvent;
  TextTextEvent MOnRewardedVideoFailedToPlayEvent;
  RewardEvent MOnRewardedVideoReceivedRewardEvent;
  TextEvent MOnRewardedVideoClosedEvent;
  TextEvent MOnRewardedInterstitialLoadedEvent;
  TextEvent MOnRewardedInterstitialLoadedCacheEvent;  // nothing raises it
  TextTextEvent MOnRewardedInterstitialFailedEvent;
  TextEvent MOnRewardedInterstitialShownEvent;
  TextTextEvent MOnRewardedInterstitialFailedToPlayEvent;
  RewardEvent MOnRewardedInterstitialReceivedRewardEvent;
  TextEvent MOnRewardedInterstitialClosedEvent;
  TextEvent MOnAppOpenAdLoadedEvent;
  TextTextEvent MOnAppOpenAdFailedEvent;
  TextEvent MOnAppOpenAdShownEvent;
  TextEvent MOnAppOpenAdClosedEvent;
  TextEvent MOnGoogleSignOutEvent;

  // --- Ad messages that carry the Java text ------------------------------------------------------
  // Each writes its log line, then raises its event through the raising operation below; the
  // app-open messages raise their events themselves, with one more line when someone listens.
  void bannerDidLoadAd(const std::string& stateStr);
  void bannerDidFailToLoadWithMsg(const std::string& stateStr);
  void bannerDidReceiveTapEvent(const std::string& stateStr);
  void interstitialDidLoadAd(const std::string& stateStr);
  void interstitialDidFailToLoadWithMsg(const std::string& stateStr);
  void interstitialDidReceiveTapEvent(const std::string& stateStr);
  void interstitialDidAppear(const std::string& stateStr);
  void interstitialDidDisappear(const std::string& stateStr);
  void rewardedVideoDidLoadAd(const std::string& stateStr);
  void rewardedVideoDidFailToLoadWithMsg(const std::string& stateStr);
  void rewardedVideoDidReceiveTapEvent(const std::string& stateStr);
  void rewardedVideoDidAppear(const std::string& stateStr);
  // Logs "_rewardedVideoAdShouldReward", the reward message's line, not its own name.
  void rewardedVideoDidDisappear(const std::string& stateStr);
  void rewardedVideoAdShouldReward(const std::string& stateStr);
  void rewardedInterstitialDidLoadAd(const std::string& stateStr);
  void rewardedInterstitialDidFailToLoadWithMsg(const std::string& stateStr);
  void rewardedInterstitialDidAppear(const std::string& stateStr);
  void rewardedInterstitialDidDisappear(const std::string& stateStr);
  void rewardedInterstitialAdShouldReward(const std::string& stateStr);
  void rewardedInterstitialAdDidFailToPlayWithMsg(const std::string& stateStr);
  void appOpenAdDidLoad(const std::string& stateStr);
  void appOpenAdDidFailToLoad(const std::string& stateStr);
  void appOpenAdDidAppear(const std::string& stateStr);
  void appOpenAdDidDisappear(const std::string& stateStr);

  // --- Result messages: no log line; the event gets the text unchanged ---------------------------
  void loginDidComplete(const std::string& json);
  void onGetADID(const std::string& adid);
  // Parses the text as JSON: an object raises MhasRewardedVideoEvent with its members, any other
  // JSON value (and an empty text) with no dictionary. A text that is not JSON at all raises it
  // with no dictionary too, after an error line on the console.
  void hasRewardedVideo(const std::string& json);
  void ConversionData(const std::string& data);
  void ImpressionData(const std::string& data);
  void loginUseGoogleDidComplete(const std::string& data);
  void loginUseFacebookDidComplete(const std::string& data);
  void feedBackSubmitComplected(const std::string& json);
  void webviewDidOpen(const std::string& s);
  void webviewDidClose(const std::string& s);
  void loginGame(const std::string& json);
  void loadGame(const std::string& json);
  void saveGame(const std::string& json);
  void deleteGame(const std::string& json);
  void loadAllGame(const std::string& json);
  void resolveConflictGame(const std::string& json);
  void PlayerLeaderboardScore(const std::string& json);
  void downLoadHighScore(const std::string& json);
  void facebookShareComplete(const std::string& s);
  void facebookUploadComplete(const std::string& s);
  void facebookFriendFinderResult(const std::string& s);
  void signOut(const std::string& s);
  void facebookLoginDeleteResult(const std::string& s);

  // --- Raising operations: the text passes on unchanged, never parsed; no log line unless said ---
  void EmitAdLoadedEvent(const std::string& text);
  void EmitAdFailedEvent(const std::string& text);
  void EmitAdClickedEvent(const std::string& text);
  void EmitInterstitialLoadedEvent(const std::string& text);
  void EmitInterstitialFailedEvent(const std::string& text);
  void EmitInterstitialDismissedEvent(const std::string& text);
  void EmitInterstitialShownEvent(const std::string& text);
  void EmitInterstitialClickedEvent(const std::string& text);
  void EmitRewardedVideoLoadedEvent(const std::string& text);
  void EmitRewardedVideoLoadedCacheEvent(const std::string& text);
  void EmitRewardedVideoShownEvent(const std::string& text);
  void EmitRewardedVideoFailedEvent(const std::string& text);
  void EmitRewardedVideoClickedEvent(const std::string& text);
  void EmitRewardedVideoExpiredEvent(const std::string& text);
  void EmitRewardedVideoFailedToPlayEvent(const std::string& text);
  void EmitRewardedVideoReceivedRewardEvent(const std::string& text);
  void EmitRewardedVideoClosedEvent(const std::string& text);
  void EmitRewardedInterstitialDidLoadAd(const std::string& text);
  void EmitRewardedInterstitialDidFailToLoadWithMsg(const std::string& text);
  void EmitRewardedInterstitialDidAppear(const std::string& text);
  void EmitRewardedInterstitialDidDisappear(const std::string& text);
  // Only when someone listens: logs "EmitRewardedInterstitialAdShouldReward", then raises.
  void EmitRewardedInterstitialAdShouldReward(const std::string& text);
  void EmitRewardedInterstitialAdDidFailToPlayWithMsg(const std::string& text);

  // For tests only: forgets the recorded receiver.
  static void ResetForTests() { instance_.Reset(); }

 protected:
  // Records the first live receiver, keeps a root object across scene loads and exposes every
  // message by name.
  void OnCreated() override;
  // Paused: FennickMobile::onPause(); resumed: FennickMobile::onResume().
  void OnPaused(bool paused) override;

 private:
  // Ad messages with a fixed text: the event gets the fixed text, except the failures, which pass
  // theirs (errorMsg).
  void onBannerLoaded();
  void onBannerFailed(const std::string& errorMsg);
  void onBannerClicked();
  void onInterstitialLoaded();
  void onInterstitialFailed(const std::string& errorMsg);
  void onInterstitialShown();
  void onInterstitialClicked();
  void onInterstitialDismissed();
  // Raises with "onRewardedVideoLoadSuccess", without the prefix of its log line.
  void onRewardedVideoLoadSuccess();
  void onRewardedVideoLoadFailure(const std::string& errorMsg);
  void onRewardedVideoClicked();
  void onRewardedVideoClosed();
  void onRewardedVideoCompleted();
  void onRewardedVideoStarted();

  void EmithasRewardedVideoEvent(const std::optional<Dictionary>& dictionary);

  static engine::Ref<FennickMobileManger> instance_;
};

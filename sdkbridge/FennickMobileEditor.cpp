/*
 * Stands in for the ad SDK by turning show and load calls into delayed events on the shared
 * receiver. An operation first runs the class set-up, which creates the receiver if needed, then
 * writes its line and, for simulated ads, starts a one-frame task there. Longer sequences nest a
 * second wait inside the first callback.
 */
#include "sdkbridge/FennickMobileEditor.h"

#include <stdexcept>
#include <utility>

#include "engine/core/Console.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Task.h"
#include "sdkbridge/FennickMobileManger.h"

// Defined here, not in the header: a game module compiled against the header then binds to the
// player's one copy instead of keeping a hidden one of its own.
bool FennickMobileEditor::classReady_ = false;

namespace {

// Looked up afresh on each use, callbacks included, so no pointer to the receiver is kept across a
// frame.
FennickMobileManger& Receiver() {
  FennickMobileManger* receiver = FennickMobileManger::Instance();
  if (!receiver)
    throw std::logic_error("FennickMobileEditor: the receiver \"FennickMobile\" has been destroyed");
  return *receiver;
}

// The callback is taken by value so that it lives in the coroutine's own frame; a reference would
// dangle once WaitOneFrame has returned.
engine::Task<> OneFrame(std::function<void()> callback) {
  co_await engine::NextFrame();
  callback();
}

}  // namespace

void FennickMobileEditor::WaitOneFrame(std::function<void()> callback) {
  Receiver().StartTask(OneFrame(std::move(callback)));
}

void FennickMobileEditor::_ShowInterstitialAd() {
  ClassSetUp();
  engine::Console::Log("_ShowInterstitialAd");
  WaitOneFrame([] {
    Receiver().EmitInterstitialShownEvent("");
    WaitOneFrame([] { Receiver().EmitInterstitialDismissedEvent(""); });
  });
}

void FennickMobileEditor::_LoadInterstitialAd() {
  ClassSetUp();
  engine::Console::Log("_LoadInterstitialAd");
  WaitOneFrame([] { Receiver().EmitInterstitialLoadedEvent("_LoadInterstitialAd"); });
}

void FennickMobileEditor::_LoadRewardedVideoAd() {
  ClassSetUp();
  engine::Console::Log("_LoadRewardedVideoAd");
  WaitOneFrame([] { Receiver().EmitRewardedVideoLoadedEvent("_LoadRewardedVideoAd"); });
}

void FennickMobileEditor::_ShowRewardedVideoAd() {
  ClassSetUp();
  engine::Console::Log("_ShowRewardedVideoAd");
  // For a call in frame 10, shown is raised in frame 11, and the reward and then the close in
  // frame 12. The reward goes first, so a close handler can already rely on it.
  WaitOneFrame([] {
    Receiver().EmitRewardedVideoShownEvent("");
    WaitOneFrame([] {
      Receiver().EmitRewardedVideoReceivedRewardEvent("");
      Receiver().EmitRewardedVideoClosedEvent("");
    });
  });
}

void FennickMobileEditor::_ShowRewardedVideoAd(const std::string& adid) { _ShowRewardedVideoAd(); }

bool FennickMobileEditor::_HasRewardedVideo() {
  ClassSetUp();
  return true;
}

bool FennickMobileEditor::_HasRewardedVideo(const std::string& adId) { return _HasRewardedVideo(); }

void FennickMobileEditor::_LoadAndShowBannerAd(AdPosition adPostion, AdSize adSize) {
  ClassSetUp();
  engine::Console::Log("_LoadAndShowBannerAd--" + AdPositionName(adPostion));
}

void FennickMobileEditor::_LoadAndShowBannerAd(AdPosition adPostion) {
  // The size has no effect here, since the two-argument form logs only the position.
  _LoadAndShowBannerAd(adPostion, AdSize::H_50);
}

void FennickMobileEditor::_LoadRewardedInterstitialAd() {
  ClassSetUp();
  FennickLog("_LoadRewardedInterstitialAd");
}

void FennickMobileEditor::_ShowRewardedInterstitialAd() {
  ClassSetUp();
  FennickLog("_ShowRewardedInterstitialAd");
}

void FennickMobileEditor::_LoadAppOpenAd() {
  ClassSetUp();
  FennickLog("_LoadAppOpenAd");
}

void FennickMobileEditor::_ShowAppOpenAd() {
  ClassSetUp();
  FennickLog("_ShowAppOpenAd");
}

void FennickMobileEditor::_LoginUseGoogleInClient(const std::string& clientId) {
  ClassSetUp();
  FennickLog("_LoginUseGoogleInClient");
}

void FennickMobileEditor::_showFeedBackHtml(const std::optional<LabelDictionary>& lable) {
  ClassSetUp();
  // Goes straight to the console, not through FennickLog, so it appears even with debug logging
  // off.
  engine::Console::Log(LabelJson(lable) + "###");
}

namespace {
// Registers the reset of the set-up flag; while that flag stays true, ClassSetUp returns early and
// does not call InitManager.
const engine::ProcessState::Holder holder{"FennickMobileEditor", engine::ProcessState::Stage::System,
                                          &FennickMobileEditor::ResetForTests};
}  // namespace

#pragma once
// The game SDK facade: initialisation, platform sign-in and its revocation, rewarded video ads,
// sign-in at the account service and its feedback page (Sdk::VelmoraServices), event tracking and
// revenue reports (AppsflyerService), and the web-based Google sign-in. The one SdkFuc component
// lives on the persistent object "SDK", made by the first Init, and hosts the account client's
// request tasks.
//
// Threads: the operations are called on the main thread. The Java side answers on its own
// threads: the initialisation result and RevokeAuthorization's result are handled there; the
// results of SignIn, ShowRewardVideoAd and GoogleLoginWeb are handed to the main thread through
// RunMain and reach the caller in the next frame, with the same code and text.
//
// Without Init: those three still make their Java call and deliver their result through RunMain;
// VqLogin answers (2, kNotInitialised) in the next frame and sends nothing; the one-argument
// VqShowFeedbackHtml writes an error line and does nothing else.
#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accountservice/SdkVelmoraServices.h"
#include "engine/core/Component.h"
#include "sdkfacade/BaseAdCenter.h"

namespace Sdk {

// Event parameters in the caller's order; each value is written in its JSON form.
using EventLabel = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

class SdkFuc : public engine::Component {
 public:
  static constexpr const char* kObjectName = "SDK";
  // The resource holding the account service settings: {"gameId": ..., "gameKey": ...} and,
  // optionally, "serviceBase", the service's base address in place of the build's.
  static constexpr const char* kSettingsResource = "SdkFucSettings";
  static constexpr const char* kNotInitialised = "SdkFuc.Init has not run";

  static void Init();
  static void SignIn(const std::string& info, NativeCallback action);
  static void RevokeAuthorization(const std::string& info, NativeCallback action);
  static void ShowRewardVideoAd(const std::string& placementId, NativeCallback action);
  static bool IsRewardedAdLoaded();
  static void VqLogin(const std::string& id, NativeCallback action);
  static void VqShowFeedbackHtml(const std::optional<FeedbackLabel>& label);
  static void VqShowFeedbackHtml(const std::string& uid, const std::optional<FeedbackLabel>& label,
                                 std::function<void(const std::string& message)> onError);
  // map: the label as a compact JSON object, or "" for no label or an empty one.
  static void TrackEvent(const std::string& eventId, const std::optional<EventLabel>& label);
  static void TrackEvent(const std::string& eventId, const std::string& json);
  static void Purchase(double revenue, const std::string& productId);
  static void Purchase(double revenue, const std::string& productId, const std::string& currency);
  static void GoogleLoginWeb(std::function<void(const std::string& value)> action);
  // Runs the action on the main thread in the next frame. Safe from any thread.
  static void RunMain(std::function<void()> action);

  // The hosting component, null before Init.
  static SdkFuc* Instance();
  static bool IsInitialised() { return _sInit.load(); }
  // Tests only (through engine::ProcessState): forgets the object, the component and the flag.
  static void ResetForTesting();

 private:
  static std::atomic<bool> _sInit;
};

}  // namespace Sdk

/*
 * Offers the game static calls for start-up, sign-in, rewarded ads, tracking and purchases, and
 * passes them to the two centres, AppsflyerService and VelmoraServices. Init creates the
 * persistent host object, starts the account centre, whose success callback starts the ad centre
 * and sets _sInit, and sets up the account client without waiting for that answer. Results of
 * sign-in, rewarded ads and the web login are queued through RunMain, so their callbacks run on
 * the main thread. The Vq calls need VelmoraServices to have a host, which they check first.
 */
#include "sdkfacade/SdkFuc.h"

#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Resources.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Player.h"
#include "sdkfacade/AppsflyerService.h"
#include "sdkfacade/BaseGameCenter.h"
#include "sdkfacade/HandOff.h"
#include "sdkfacade/JavaCallbacks.h"

namespace Sdk {

// Atomic because the account centre's callback sets it, and that callback runs on a Java thread
// when Java answers.
std::atomic<bool> SdkFuc::_sInit{false};

namespace {

engine::Ref<engine::Object> dontDestroy;
engine::Ref<SdkFuc> instance;

const engine::ProcessState::Holder holder{"Sdk::SdkFuc", engine::ProcessState::Stage::System,
                                          &SdkFuc::ResetForTesting};

// The callback that hands the result to the main thread.
NativeCallback Deferred(NativeCallback action) {
  // The text is copied because the posted action runs after this call has returned. Without a Java
  // side the result is queued twice: the centre's answer to a call in frame 10 runs in frame 11,
  // posts again, and reaches the caller in frame 12.
  return [action = std::move(action)](int code, const std::string& text) {
    SdkFuc::RunMain([action, code, text] {
      if (action) action(code, text);
    });
  };
}

std::optional<std::string> SettingText(const nlohmann::json& settings, const char* name) {
  auto found = settings.find(name);
  // The order matters: get_ref throws on a value that is not a string, so the type is tested
  // first. A missing name, 7 and "" all count as unset.
  if (found == settings.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
    return std::nullopt;
  return found->get<std::string>();
}

void InitAccountClient() {
  std::optional<nlohmann::json> settings = engine::Resources::LoadJson(SdkFuc::kSettingsResource);
  std::optional<std::string> gameId, gameKey, serviceBase;
  if (settings && settings->is_object()) {
    gameId = SettingText(*settings, "gameId");
    gameKey = SettingText(*settings, "gameKey");
    serviceBase = SettingText(*settings, "serviceBase");
  }
  // Only these two are required; serviceBase may be unset and is passed on as nullopt. A missing
  // resource, or one that is not a JSON object, also ends here.
  if (!gameId || !gameKey) {
    engine::Console::Error(std::string("SdkFuc: the account service settings (resource ") +
                           SdkFuc::kSettingsResource + ", gameId and gameKey) are missing");
    return;
  }
  VelmoraServices::Instance().Init(instance.Get(), *gameId, *gameKey, serviceBase);
}

}  // namespace

void SdkFuc::Init() {
  // True only after a successful answer, so a call made before the answer or after a failure goes
  // through the start-up again.
  if (_sInit.load()) return;
  HandOff::EnsurePump();
  // Keeps a repeated start-up from creating a second host object.
  if (dontDestroy.IsNull()) {
    engine::Object* object = engine::Object::Create(kObjectName);
    engine::KeepAcrossSceneLoads(object);
    dontDestroy = object;
    instance = object->AddComponent<SdkFuc>();
  }
  BaseGameCenter::Instance()->Init("", [](int code, const std::string&) {
    // Code 1 is success. Without a Java side the centre answers 2, so the ad centre is not started
    // and _sInit stays false.
    if (code != 1) return;
    BaseAdCenter::Instance()->Init();
    _sInit.store(true);
  });
  // Needs the instance assigned above, which it hands over as the host. Missing settings are
  // logged and do not affect _sInit.
  InitAccountClient();
}

void SdkFuc::SignIn(const std::string& info, NativeCallback action) {
  HandOff::EnsurePump();
  BaseGameCenter::Instance()->Login(info, Deferred(std::move(action)));
}

void SdkFuc::RevokeAuthorization(const std::string& info, NativeCallback action) {
  // The callback is not wrapped in Deferred, so a Java answer runs it on the Java thread; a caller
  // that needs the main thread has to use RunMain itself.
  BaseGameCenter::Instance()->CallCustom("RevokeAuthorization", info, std::move(action));
}

void SdkFuc::ShowRewardVideoAd(const std::string& placementId, NativeCallback action) {
  HandOff::EnsurePump();
  BaseAdCenter::Instance()->OpenRewardVideoAd(placementId, Deferred(std::move(action)));
}

bool SdkFuc::IsRewardedAdLoaded() { return BaseAdCenter::Instance()->IsAdReady(0, ""); }

void SdkFuc::VqLogin(const std::string& id, NativeCallback action) {
  if (!VelmoraServices::Instance().HasHost()) {
    HandOff::EnsurePump();
    engine::Console::Error(std::string("SdkFuc.VqLogin: ") + kNotInitialised);
    // Queued, so the callback does not run inside this call even though the outcome is already
    // known.
    if (action) RunMain([action = std::move(action)] { action(2, kNotInitialised); });
    return;
  }
  VelmoraServices::Instance().Login(id, 0, "", "", std::move(action));
}

void SdkFuc::VqShowFeedbackHtml(const std::optional<FeedbackLabel>& label) {
  if (!VelmoraServices::Instance().HasHost()) {
    engine::Console::Error(std::string("SdkFuc.VqShowFeedbackHtml: ") + kNotInitialised);
    return;
  }
  VelmoraServices::Instance().ShowFeedbackHtml(label);
}

void SdkFuc::VqShowFeedbackHtml(const std::string& uid, const std::optional<FeedbackLabel>& label,
                                std::function<void(const std::string& message)> onError) {
  // Label and onError are captured by value because the callback can outlive this call. Without a
  // host, VqLogin answers code 2 and onError receives kNotInitialised.
  VqLogin(uid, [label, onError = std::move(onError)](int code, const std::string& text) {
    if (code == 1)
      VqShowFeedbackHtml(label);
    else if (onError)
      onError(text);
  });
}

void SdkFuc::TrackEvent(const std::string& eventId, const std::optional<EventLabel>& label) {
  std::string map;
  // An unset label and an empty one both send "", not "{}".
  if (label && !label->empty()) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : *label) object[key] = value;
    // The replace handler matters: the library's default throws on text that is not valid UTF-8.
    map = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  AppsflyerService::LogEvent(eventId, map);
}

void SdkFuc::TrackEvent(const std::string& eventId, const std::string& json) {
  AppsflyerService::LogEvent(eventId, json);
}

void SdkFuc::Purchase(double revenue, const std::string& productId) { Purchase(revenue, productId, "USD"); }

void SdkFuc::Purchase(double revenue, const std::string& productId, const std::string& currency) {
  // Currency and product change places here, and as both are strings the compiler would not notice
  // a mix-up: (9.99, "gems", "EUR") goes on as 9.99, "EUR", "gems".
  AppsflyerService::Purchase(revenue, currency, productId);
}

void SdkFuc::GoogleLoginWeb(std::function<void(const std::string& value)> action) {
  HandOff::EnsurePump();
  auto deliver = [action = std::move(action)](const std::string& value) {
    RunMain([action, value] {
      if (action) action(value);
    });
  };
  // Has to return before the proxy is made, which needs a running JVM. The failure text arrives as
  // the callback's value, queued like a result.
  if (!HandOff::JavaSideBound()) return deliver(kNoJavaSide);
  ValueCallback<std::string> callback(std::move(deliver));
  engine::java::JavaClass::Find("com.zvk.appsflyer.GoogleLoginWeb")
      .CallStatic("open", engine::java::Player::CurrentActivity(), callback.Proxy());
}

void SdkFuc::RunMain(std::function<void()> action) { HandOff::Post(std::move(action)); }

SdkFuc* SdkFuc::Instance() { return instance.Get(); }

void SdkFuc::ResetForTesting() {
  // Clearing this reference is what makes the next Init create a new host object.
  dontDestroy.Reset();
  instance.Reset();
  _sInit.store(false);
}

}  // namespace Sdk

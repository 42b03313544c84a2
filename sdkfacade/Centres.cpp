// The ad and account centres: one Java call per operation.
#include <mutex>

#include "engine/core/ProcessState.h"
#include "engine/java/Player.h"
#include "sdkfacade/BaseAdCenter.h"
#include "sdkfacade/BaseGameCenter.h"
#include "sdkfacade/HandOff.h"
#include "sdkfacade/JavaCallbacks.h"

namespace Sdk {

namespace {

using engine::java::JavaClass;
using engine::java::JavaObject;

// One lock for both pointers. It is not recursive and is held while a centre is constructed, so
// neither constructor may call an Instance().
std::mutex instanceMutex;
std::shared_ptr<BaseAdCenter> _adInstance;
std::shared_ptr<BaseGameCenter> _gameInstance;

// Drops only the references kept here: a caller still holding a shared_ptr keeps its old centre,
// while the next Instance() builds a new one.
void Reset() {
  std::lock_guard lock(instanceMutex);
  _adInstance.reset();
  _gameInstance.reset();
}

const engine::ProcessState::Holder holder{"Sdk::Centres", engine::ProcessState::Stage::System, &Reset};

// The proxy of the caller's callback for one call.
JavaObject ProxyOf(NativeCallback action) { return IJavaCallback<std::string>(std::move(action)).Proxy(); }

// Without a Java side the callback still hears back, on the main thread.
void AnswerWithoutJava(NativeCallback action) {
  // With no callback there is nobody to answer, so nothing is queued and the pump is left as it
  // is.
  if (!action) return;
  // Must come before Post: it records this thread as the main thread, which lets Post stamp the
  // entry with the current frame. Posted in frame 10, the entry is held back by a pump of frame 10
  // and runs in frame 11. It also puts in place the pump without which the answer would wait.
  HandOff::EnsurePump();
  HandOff::Post([action = std::move(action)] { action(2, kNoJavaSide); });
}

}  // namespace

std::shared_ptr<BaseAdCenter> BaseAdCenter::Instance() {
  std::lock_guard lock(instanceMutex);
  // The constructor is private and open only to the befriended base class, so std::make_shared
  // could not call it.
  if (!_adInstance) _adInstance.reset(new AndroidAdCenter());
  return _adInstance;
}

AndroidAdCenter::AndroidAdCenter() {
  // Leaving here keeps the handles null, which is what Bound() tests; each method then picks its
  // own fallback.
  if (!HandOff::JavaSideBound()) return;
  activity = engine::java::Player::CurrentActivity();
  adCenterCls = JavaClass::Find("com.zvk.sdkbase.BaseAdCenter");
  adCenterObj = adCenterCls.CallStatic<JavaObject>("getInstance");
}

void AndroidAdCenter::Init() {
  if (Bound()) adCenterObj.Call("Init", activity);
}

void AndroidAdCenter::OpenRewardVideoAd(const std::string& adId, NativeCallback action) {
  if (!Bound()) return AnswerWithoutJava(std::move(action));
  adCenterObj.Call("OpenRewardVideoAd", activity, adId, ProxyOf(std::move(action)));
}

void AndroidAdCenter::OpenInterstitialAd(const std::string& adId, NativeCallback action) {
  if (!Bound()) return AnswerWithoutJava(std::move(action));
  adCenterObj.Call("OpenInterstitialAd", activity, adId, ProxyOf(std::move(action)));
}

void AndroidAdCenter::OpenBannerAd(const std::string& adId, bool isBottom, NativeCallback action) {
  if (!Bound()) return AnswerWithoutJava(std::move(action));
  adCenterObj.Call("OpenBannerAd", activity, adId, isBottom, ProxyOf(std::move(action)));
}

void AndroidAdCenter::CloseBannerAd() {
  if (Bound()) adCenterObj.Call("CloseBannerAd");
}

bool AndroidAdCenter::IsAdReady(int type, const std::string& info) {
  return Bound() && adCenterObj.Call<bool>("IsAdReady", type, info);
}

std::shared_ptr<BaseGameCenter> BaseGameCenter::Instance() {
  std::lock_guard lock(instanceMutex);
  if (!_gameInstance) _gameInstance.reset(new AndroidGameCenter());
  return _gameInstance;
}

AndroidGameCenter::AndroidGameCenter() {
  if (!HandOff::JavaSideBound()) return;
  _activity = engine::java::Player::CurrentActivity();
  // The class is needed only to fetch the instance, so no handle to it is kept, unlike in the ad
  // centre.
  _gameCenterObj = JavaClass::Find("com.zvk.sdkbase.BaseGameCenter").CallStatic<JavaObject>("getInstance");
}

void AndroidGameCenter::Init(const std::string& info, NativeCallback action) {
  if (!Bound()) return AnswerWithoutJava(std::move(action));
  _gameCenterObj.Call("Init", _activity, info, ProxyOf(std::move(action)));
}

void AndroidGameCenter::Login(const std::string& info, NativeCallback action) {
  if (!Bound()) return AnswerWithoutJava(std::move(action));
  _gameCenterObj.Call("Login", _activity, info, ProxyOf(std::move(action)));
}

void AndroidGameCenter::Logout(const std::string& info) {
  if (Bound()) _gameCenterObj.Call("Logout", _activity, info);
}

void AndroidGameCenter::SetLogoutEvent(NativeCallback action) {
  // No AnswerWithoutJava here: an answer of code 2 would reach the caller through its logout
  // handler although nobody had logged out.
  if (Bound()) _gameCenterObj.Call("SetLogoutEvent", ProxyOf(std::move(action)));
}

bool AndroidGameCenter::HasGameExit(const std::string& info) {
  // The Java method is called HasExitGame, with the words in another order than here; the string
  // has to match the Java name.
  return Bound() && _gameCenterObj.Call<bool>("HasExitGame", _activity);
}

void AndroidGameCenter::CallCustom(const std::string& method, const std::string& info,
                                   NativeCallback action) {
  if (!Bound()) return AnswerWithoutJava(std::move(action));
  // The method name travels as an argument of the one Java method CallCustom; it is not itself
  // looked up as a Java method.
  _gameCenterObj.Call("CallCustom", _activity, method, info, ProxyOf(std::move(action)));
}

}  // namespace Sdk

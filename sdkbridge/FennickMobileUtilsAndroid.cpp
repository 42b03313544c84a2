/*
 * Forwards device queries to static methods of one Java class, and one request to a method of the
 * current activity. All operations pass through PhoneUtilsClass, which looks the class up while
 * the process-wide handle is null and otherwise reuses it, so no set-up call has to come first.
 * That handle is the shared state; ResetForTests, also registered with ProcessState, empties it.
 */
#include "sdkbridge/FennickMobileUtilsAndroid.h"

#include "engine/core/ProcessState.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Player.h"

namespace {

using engine::java::JavaClass;
using engine::java::Player;

constexpr const char* kPhoneUtils = "com.velmora.core.utils.PhoneUtils";

// PhoneUtilsClass, bound once by the set-up; unbound again when the binding failed.
JavaClass& PhoneUtilsHandle() {
  // Constructed on the first call, so a static initialiser in another file cannot meet a handle
  // that does not exist yet.
  static JavaClass handle;
  return handle;
}

const JavaClass& PhoneUtilsClass() {
  JavaClass& handle = PhoneUtilsHandle();
  // If Find throws, the assignment does not happen and the handle stays null. The test and the
  // assignment take no lock; they rely on the main-thread rule.
  if (handle.IsNull()) handle = JavaClass::Find(kPhoneUtils);
  return handle;
}

const engine::ProcessState::Holder holder{"FennickMobileUtilsAndroid", engine::ProcessState::Stage::System,
                                          &FennickMobileUtilsAndroid::ResetForTests};

}  // namespace

FennickMobileUtilsAndroid::FennickMobileUtilsAndroid() { PhoneUtilsClass(); }

void FennickMobileUtilsAndroid::ResetForTests() { PhoneUtilsHandle() = JavaClass(); }

std::string FennickMobileUtilsAndroid::_GetNetworkType() {
  return PhoneUtilsClass().CallStatic<std::string>("getNetworkType");
}
std::string FennickMobileUtilsAndroid::_GetDeviceId() {
  const JavaClass& phone = PhoneUtilsClass();
  return phone.CallStatic<std::string>("getMd5Id", Player::CurrentActivity());
}
std::string FennickMobileUtilsAndroid::_GetLanguage() {
  PhoneUtilsClass();
  // A handle of its own for this call; PhoneUtilsClass stays as it is.
  const JavaClass phone = JavaClass::Find(kPhoneUtils);
  return phone.CallStatic<std::string>("getLanguage", Player::CurrentActivity());
}
bool FennickMobileUtilsAndroid::_HasNotchScreen() {
  return PhoneUtilsClass().CallStatic<bool>("hasNotchScreen");
}
std::string FennickMobileUtilsAndroid::_GetSystemVersion() {
  return PhoneUtilsClass().CallStatic<std::string>("getSDKVersionName");
}
void FennickMobileUtilsAndroid::_RestartApplication() {
  const JavaClass& phone = PhoneUtilsClass();
  phone.CallStatic("restartApplication", Player::CurrentActivity());
}
std::string FennickMobileUtilsAndroid::_GetSimOperatorByMnc() {
  return PhoneUtilsClass().CallStatic<std::string>("getSimOperatorByMnc");
}
std::string FennickMobileUtilsAndroid::_GetModel() {
  return PhoneUtilsClass().CallStatic<std::string>("getModel");
}
void FennickMobileUtilsAndroid::_hiedLoading() {
  // Binds the shared handle although only the activity is used below; if the lookup throws,
  // hideLoading is not called.
  PhoneUtilsClass();
  Player::CurrentActivity().Call("hideLoading");
}

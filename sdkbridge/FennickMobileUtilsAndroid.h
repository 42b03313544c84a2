#pragma once
// The Android implementation of the device utilities: each operation one call into the maker's
// Java class of phone facts, or on the current activity, answered at once.
//
// Not built yet: the definitions and the class handle come with engine/java (see
// FennickMobileAndroid.h).
#include <string>

#include "sdkbridge/FennickMobileUtilsBase.h"

class FennickMobileUtilsAndroid : public FennickMobileUtilsBase {
 public:
  FennickMobileUtilsAndroid();

  static std::string _GetNetworkType();
  static std::string _GetDeviceId();
  static std::string _GetLanguage();
  static bool _HasNotchScreen();
  static std::string _GetSystemVersion();
  static void _RestartApplication();
  static std::string _GetSimOperatorByMnc();
  static std::string _GetModel();
  // Spelled so; hides the Java side's loading screen, like FennickMobile::_hideLoading.
  static void _hiedLoading();
};

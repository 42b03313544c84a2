#pragma once
// The Android implementation of the device utilities: each operation one call into the maker's
// Java class of phone facts (com.velmora.core.utils.PhoneUtils), or on the current activity,
// answered at once. The class handle is bound once, immediately before the first operation (again
// on the next one when the binding failed). A Java String result of null comes back as "", the
// text the editor build answers, so callers' code is the same in both builds. Failures of the
// Java side reach the caller as engine::java::JavaException. Main thread only.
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

  // For tests only: the class handle is released and bound again by the next operation.
  static void ResetForTests();
};

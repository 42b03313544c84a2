#pragma once
// The device-utilities facade's base: the answers of an editor build, where there is no phone to
// ask. The Android implementation asks the Java side instead. Class-wide; main thread only.
#include <string>

class FennickMobileUtilsBase {
 public:
  static std::string _GetNetworkType() { return ""; }
  static std::string _GetDeviceId() { return ""; }
  static bool _HasNotchScreen() { return false; }
  static std::string _GetSystemVersion() { return ""; }
  // Returns at once: there is nothing to restart.
  static void _RestartApplication() {}
  static std::string _GetSimOperatorByMnc() { return ""; }
  static std::string _GetModel() { return ""; }
};

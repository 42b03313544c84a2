#pragma once
// The engine's player on the Java side (org.wrenfel.engine.Player) and its current activity, the
// host object that the SDKs take: it reports the package name, the installed-app records with the
// meta-data of the player's settings (getPackageManager, getApplicationInfo, metaData,
// getString) and hides the loading screen (hideLoading).
#include "engine/java/JavaObject.h"

namespace engine::java {

class Player {
 public:
  static constexpr const char* kClassName = "org.wrenfel.engine.Player";
  // The player's class handle.
  static JavaClass Class();
  // The current activity, read from the player on each call.
  static JavaObject CurrentActivity();
};

}  // namespace engine::java

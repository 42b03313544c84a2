#pragma once
// Read-only values for the start-up and the game modules, most of them views of the settings
// asset AdManagerSettings. A getter that reads a setting throws MissingSettingsError while there
// is no asset (nothing is logged); the fixed ones always answer. Main thread only.
#include <cstdint>
#include <stdexcept>
#include <string>

// Raised by whatever needs the settings asset when AdManagerSettings::Instance() is null.
class MissingSettingsError : public std::runtime_error {
 public:
  MissingSettingsError()
      : std::runtime_error(
            "The settings asset AdManagerSettings is missing (engine resource \"AdManagerSettings\")") {}
};

class FennickMobileContent {
 public:
  static std::string Channel() { return "GooglePlay"; }
  // The setting umengChannel, or "GooglePlay" when it is empty or only white space.
  static std::string umengChannel();
  static std::string Admob_appid();
  static std::string UmengAppid();
  static std::string PangleAppID();
  // The attribution service's developer key: a build setting (WRENFEL_APPSFLYER_DEV_KEY).
  static std::string APPSFLYER_DEV_KEY();
  static std::string AppsFlyerAppid() { return "GooglePlay"; }
  static std::string FacebookAppid();
  static std::string FacebookDisplayName();
  static std::string FacebookClientToken() { return ""; }
  static std::string GameId();
  // A secret: hand it on, never log or show it.
  static std::string GameSecret();
  static std::string baseUrl() { return ""; }
  // The ad-unit JSON, built anew on every read, with the debug line "json字符串的值" + JSON:
  // {"bannerIds":[...],"interstIds":[...],"videoIds":[...],"rewardedInterstitiaIds":[...],"openIds":[...]}
  static std::string AdJsonString();
  static std::int32_t GameServiceOverTime() { return 0; }
};

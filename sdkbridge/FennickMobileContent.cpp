/*
 * Reads the settings asset and the build settings on behalf of the start-up code and the game
 * modules. The getters that need the asset go through one lookup that fails when there is none, so
 * no caller ever sees a null asset. Each result is an independent string, and nothing is cached
 * between calls.
 */
#include "sdkbridge/FennickMobileContent.h"

#include <algorithm>
#include <cctype>

#include "sdkbridge/AdManagerSettings.h"
#include "sdkbridge/BridgeBuildSettings.h"
#include "sdkbridge/FennickMobileBase.h"
#include "sdkbridge/LabelJson.h"

namespace {
const AdManagerSettings& Settings() {
  const AdManagerSettings* settings = AdManagerSettings::Instance();
  if (!settings) throw MissingSettingsError();
  return *settings;
}
}  // namespace

std::string FennickMobileContent::umengChannel() {
  const std::string& channel = Settings().umengChannel;
  // An empty channel also counts as blank, because all_of over no characters is true. The unsigned
  // char parameter matters: isspace is undefined for negative values, which bytes of non-ASCII
  // text can be. " beta " is not blank and comes back with its spaces.
  const bool blank =
      std::all_of(channel.begin(), channel.end(), [](unsigned char c) { return std::isspace(c) != 0; });
  return blank ? "GooglePlay" : channel;
}

std::string FennickMobileContent::Admob_appid() { return Settings().AndroidAdmobId; }
std::string FennickMobileContent::UmengAppid() { return Settings().AndroidUmengAppid; }
std::string FennickMobileContent::PangleAppID() { return Settings().AndroidPangleAppID; }
std::string FennickMobileContent::APPSFLYER_DEV_KEY() {
  return std::string(FennickBuildSettings::kAppsflyerDevKey);
}
std::string FennickMobileContent::FacebookAppid() { return Settings().AndroidFacebookID; }
std::string FennickMobileContent::FacebookDisplayName() { return Settings().AndroidFacebookDisplayname; }
std::string FennickMobileContent::GameId() { return Settings().AndroidGameId; }
std::string FennickMobileContent::GameSecret() { return Settings().AndroidGameSecret; }

std::string FennickMobileContent::AdJsonString() {
  const AdManagerSettings& settings = Settings();
  std::string json = ListsJson({{"bannerIds", &settings.AndroidBannerID},
                                {"interstIds", &settings.AndroidInterstitialID},
                                {"videoIds", &settings.AndroidVideoID},
                                {"rewardedInterstitiaIds", &settings.AndroidRewardedInterstitialID},
                                {"openIds", &settings.AndroidOpenID}});
  // The debug flag is tested inside FennickLog, so this text is joined even while logging is off.
  FennickMobileBase::FennickLog("json字符串的值" + json);
  return json;
}

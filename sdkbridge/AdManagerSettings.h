#pragma once
// The bridge's settings asset: ad unit identifiers, the ad repeat time, the service identifiers
// and the analytics channel of this build, edited as the engine resource "AdManagerSettings" (a
// JSON document below the resources folder, one member per field, by field name).
//
// In the asset a missing text is "" (or its default), a missing list is empty and a list given as
// null is unset; a member of the wrong type is an error on the console and the asset counts as
// missing. AndroidGameSecret, iOSGameSecret and the client tokens are secrets: nothing here writes
// them anywhere. The values of a build are the asset's; the system fixes only the fields and
// their defaults. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AdManagerSettings {
 public:
  using IdList = std::optional<std::vector<std::string>>;  // nullopt: unset

  // The other platform's ad units; nothing in the system reads them.
  IdList iOSBannerID = std::vector<std::string>{};
  IdList iOSInterstitialID = std::vector<std::string>{};
  IdList iOSVideoID = std::vector<std::string>{};
  IdList iOSOpenID = std::vector<std::string>{};
  IdList iOSRewardedInterstitialID = std::vector<std::string>{};
  IdList AndroidBannerID = std::vector<std::string>{};
  IdList AndroidInterstitialID = std::vector<std::string>{};
  IdList AndroidVideoID = std::vector<std::string>{};
  IdList AndroidOpenID = std::vector<std::string>{};
  IdList AndroidRewardedInterstitialID = std::vector<std::string>{};
  std::int32_t RepeatTime = 120;
  std::string iOSAdmobId;
  std::string AppleID;
  std::string iOSUmengAppid;
  std::string iOSPangleAppID;
  std::string iOSFacebookID;
  std::string iOSFacebookDisplayname = "ios";
  std::string iOSFacebookClientToken;
  std::string iOSGameId;
  std::string iOSGameSecret;
  std::string AndroidAdmobId;
  std::string AndroidUmengAppid;
  std::string AndroidPangleAppID;
  std::string AndroidFacebookID;
  std::string AndroidFacebookClientToken;
  std::string AndroidFacebookDisplayname = "Android";
  std::string AndroidGameId;
  std::string AndroidGameSecret;
  std::string GoogleGamesAppID;
  std::string umengChannel = "GooglePlay";

  static constexpr const char* kResourcePath = "AdManagerSettings";

  // The asset, loaded from the resource on first use and cached ("AdManagerSettings Loaded" on the
  // console after the load); nullptr while there is none, and the next access tries again.
  static const AdManagerSettings* Instance();

  // For tests only: forgets the cached asset.
  static void ResetForTests();

 private:
  inline static std::unique_ptr<const AdManagerSettings> cached_;
};

#pragma once
// The Android implementation of the backend services facade: each request is one static call on
// the maker's Java class com.velmora.api.ApiManager, which answers later with a message to
// "FennickMobileServices" (FennickMobileServicesManger):
//
//   request                           Java method (arguments in order)          reply message
//   _configSync(appVer, lastVer)      configSync(appVer, lastVer)               ConfigSync
//   _channelPayGetAppVersion(channel) channelPayGetAppVersion(channel as text)  ChannelpayGetAppVersion
//   _userLogin(id, type, name, icon)  userLogin(id, type, name, icon)           UserLogin
//   _userSync(archive, version)       userSync(archive, version)                UserSync
//   _userHeartbeat()                  userHeartbeat()                           UserHeartbeat
//   _userUploadScore(score, info, r)  userUploadScore(score, info, r)           UserUploadScore
//   _userGetUserRank(r)               userGetUserRank(r)                        UserGetUserRank
//   _getActivitiesWithChannel(c, l)   getActivitiesWithChannel(c, l)            GetActivitiesWithChannel
//   _getGameAnoncementsWithChannel    gameAnoncementsWithChannel(c, v, l)       GameAnoncementsWithChannel
//   _Serverinfo()                     Serverinfo()                              Serverinfo
//   _FeedBackSubmit(msg, connect, d)  feedbackSubmit(msg, connect, d)           feedBackSubmitComplected
//   _GameInfoUpload(lable)            gameInfoUpload(LabelJson(lable))          GamekeyinfoUpload
//
// _channelPayGetAppVersion hands the channel on as its decimal text ("3", "-2"); _GameInfoUpload
// hands the dictionary on as LabelJson's compact JSON ("{}" for an empty one, "null" for none);
// every other argument passes unchanged. Requests write no line and keep no state: replies are not
// matched to requests, and a reply that never comes raises nothing.
//
// The class's static set-up, once immediately before the first request (or the construction of
// an object), binds PluginClass to com.velmora.api.ApiManager and then calls InitManager, which
// creates only "FennickMobileServices"; a set-up that fails binds nothing and is tried again by
// the next request. Nothing validates or catches: a missing Java method or a Java exception
// reaches the caller as engine::java::JavaException, and no reply follows.
#include <cstdint>
#include <optional>
#include <string>

#include "sdkbridge/FennickMobileServicesBase.h"
#include "sdkbridge/LabelJson.h"

class FennickMobileServicesAndroid : public FennickMobileServicesBase {
 public:
  // Constructing an object only runs the class's static set-up.
  FennickMobileServicesAndroid();

  static void _configSync(const std::string& appVer, std::int32_t lastVer);
  static void _channelPayGetAppVersion(std::int32_t channel);
  static void _userLogin(const std::string& id, std::int32_t type, const std::string& name,
                         const std::string& icon);
  static void _userSync(const std::string& archive, std::int32_t archiveVersion);
  static void _userHeartbeat();
  static void _userUploadScore(std::int32_t score, const std::string& info, const std::string& rankingid);
  static void _userGetUserRank(const std::string& rankingid);
  static void _getActivitiesWithChannel(const std::string& channel, const std::string& language);
  static void _getGameAnoncementsWithChannel(const std::string& channel, const std::string& version,
                                             const std::string& language);
  static void _Serverinfo();
  static void _FeedBackSubmit(const std::string& msg, const std::string& connect, const std::string& docInfo);
  static void _GameInfoUpload(const std::optional<LabelDictionary>& lable);

  // For tests only: the next request runs the set-up again. Joins engine::ProcessState.
  static void ResetForTests();
};

#pragma once
// The editor implementation of the backend services facade: there is no Java layer, so each
// request goes straight to the maker's account service through the editor HTTP services client
// VelmoraServices, and its answer comes back to the services receiver as the reply text the Java
// side would have sent: compact JSON {"code":<c>,"data":"<text>"}, where c is 200 for the client's
// 1, 4000 for its 2 and any other code unchanged.
//
//   request                          client operation                     delivery of the reply
//   _configSync(appVer, lastVer)     ServerConfig (sends "0" and 0)        calls ConfigSync
//   _channelPayGetAppVersion(c)      GameServerVersion(c)                  calls ChannelpayGetAppVersion
//   _userLogin(id, type, name, icon) Login(id, type, name, icon)           calls UserLogin
//   _userSync(archive, version)      CommitArchive(archive, version)       calls UserSync
//   _userHeartbeat()                 _userHeartbeat                        calls UserHeartbeat
//   _userUploadScore(s, info, r)     UploadScore(r, s, info)               calls UserUploadScore
//   _userGetUserRank(r)              _userGetUserRank(r)                   raises
//   UserGetUserRankResponsesEvent _getActivitiesWithChannel(c, l)  ActivityBy(c, l) raises
//   GetActivitiesWithChannelkEvent _getGameAnoncementsWithChannel   AnnouncementBy(c, v, l) raises
//   GameAnoncementsWithChannelEvent _FeedBackSubmit(msg, connect, d) Feedback(msg, connect, "", ...) raises
//   MfeedBackSubmitEvent _GameInfoUpload, _Serverinfo     none                                  nothing
//
// "calls" runs the receiver's reply operation of that name (its line, then its event); "raises"
// raises the receiver's event directly, without a line. The score upload's reply is
// {"code":200,"data":true} or {"code":4000,"data":false}. Every other reply is also written to the
// console by GETJsonString first. No "LoginStatus" follows a sign-in, and without a configured
// client (no host object "VelmoraServices") the client refuses at once and the refusal is
// delivered like any failure.
//
// The receiver is the one recorded in FennickMobileServicesManger::Instance() when the answer
// arrives. Should there be none by then (its object was destroyed; nothing in the system does
// that), the reply is dropped with a warning naming the reply, and nothing else happens.
//
// Before its first operation runs, the class calls InitManager, so the services receiver exists.
// Main thread only: requests come from the game modules, answers arrive in the frame loop.
#include <cstdint>
#include <optional>
#include <string>

#include "Utility/RunOnce.h"
#include "sdkbridge/FennickMobileServicesBase.h"
#include "sdkbridge/LabelJson.h"

class FennickMobileServicesEditor : public FennickMobileServicesBase {
 public:
  // Constructing an object only runs the class set-up.
  FennickMobileServicesEditor() { ClassSetUp(); }

  // The client sends its own "0" and 0: both arguments are ignored.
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
  // docInfo is not sent; the saved data, app version, device and country code go as "".
  static void _FeedBackSubmit(const std::string& msg, const std::string& connect, const std::string& docInfo);
  // The account service has no endpoint for these: nothing happens and no reply comes.
  static void _GameInfoUpload(const std::optional<LabelDictionary>& lable) { ClassSetUp(); }
  static void _Serverinfo() { ClassSetUp(); }

  // The reply text of a client answer, {"code":<c>,"data":"<data>"}, written to the console as an
  // ordinary line and returned. Bytes of data that are not UTF-8 become U+FFFD, so writing never
  // fails.
  static std::string GETJsonString(std::int32_t code, const std::string& data);

  // For tests only: the next operation runs the class set-up again.
  static void ResetForTests() { classReady_ = false; }

 private:
  // The class initialisation: InitManager once, before the first operation.
  static void ClassSetUp() { Wrenfel::RunOnce::Invoke(classReady_, &InitManager); }

  static bool classReady_;
};

#pragma once
// The editor HTTP services client of the account service: in editor builds the backend services of
// the bridge reach the service through it. Every operation and all state is class-wide; the one
// component instance lives on the persistent object "VelmoraServices" and only hosts the request
// tasks.
//
// Set-up, once before the first use of any operation: the game identifier and the game key come
// from the settings asset "AdManagerSettings" (AndroidGameId, AndroidGameSecret), the base and root
// addresses from the build. Without the asset or with an empty address, identifier or key it writes
// "没有配置VelmoraService配置" and makes no host; every request then answers (2, message) at once.
// The game key is never logged, and the logged copy of a request leaves the token out.
//
// Each request calls its callback exactly once (a callback not given is skipped): (1, text) on
// success, (2, message) on failure. Failures the reply check cannot see (a reply without its "data"
// text, archive data that is not a JSON object, a sign-in reply without its ids, a user key that
// cannot be built) answer (2, message) too.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"

class VelmoraServices : public engine::Component {
 public:
  using Callback = std::function<void(int code, const std::string& text)>;

  // Paths of the service.
  static inline const std::string ConfigSync = "/api/Config/Sync";
  static inline const std::string ChannelpayGetAppVersion = "/api/Channelpay/GetAppVersion";
  static inline const std::string UserLogin = "/api/User/Login";
  static inline const std::string UserSync = "/api/User/Sync";
  static inline const std::string UserSyncStream = "/api/User/SyncStream";
  static inline const std::string UserHeartbeat = "/api/User/Heartbeat";
  static inline const std::string UserLeaderboard = "/api/User/Leaderboard";
  static inline const std::string UserUploadScore = "/api/User/UploadScore";
  static inline const std::string UserGetUserRank = "/api/User/GetUserRank";
  static inline const std::string feedback = "/api/Feedback/Submit";
  static inline const std::string getActivitiesWithChannel = "/api/Activity/GetActivitiesWithChannel";
  static inline const std::string gameAnoncementsWithChannel = "/api/Anoncement/GameAnoncementsWithChannel";

  // The messages of the failures this client finds itself.
  static constexpr const char* kNoConfiguration = "没有配置VelmoraService配置";
  static constexpr const char* kNoHost = "VelmoraServices没有可用的宿主对象";
  static constexpr const char* kNoData = "回复缺少data";
  static constexpr const char* kArchiveNotObject = "存档数据不是JSON对象";
  static constexpr const char* kLoginWithoutIds = "登录回复缺少tokenid或userid";

  // The service root address (the leaderboard page is built on it).
  static const std::string& URL_ROOT();

  // Makes sure the set-up has run.
  static void Init();

  // --- Requests.
  static void ServerConfig(Callback callback);
  static void GameServerVersion(std::int32_t channel, Callback callback);
  static void ActivityBy(const std::string& channel, const std::string& language, Callback callback);
  static void AnnouncementBy(const std::string& channel, const std::string& version,
                             const std::string& language, Callback callback);
  static void Login(const std::string& id, std::int32_t type, const std::string& name,
                    const std::string& icon, Callback callback);
  static void CommitArchive(const std::string& archiveStr, std::int64_t archiveVersion, Callback callback);
  static void _userHeartbeat(Callback callback);
  static void UploadScore(const std::string& rankingid, std::int32_t score, const std::string& info,
                          std::function<void(bool)> callback);
  static void _userGetUserRank(const std::string& rankingid, Callback callback);
  static void Feedback(const std::string& imsg, const std::string& contact, const std::string& savedata,
                       const std::string& appVer, const std::string& deviceid, const std::string& countrycode,
                       Callback callback);

  // --- Helpers.
  // Root + "/ranking/index?gameid=" + game id + "&userid=" + user id + "&rankid=" + rankId, unescaped.
  static std::string GetLeaderboardLink(const std::string& rankId);
  static std::int32_t GetUnixTime();
  // Writes msg as an ordinary line and returns it.
  static std::string ShowLog(const std::string& msg);
  static std::string EncrpytParam(const std::vector<std::string>* paramList);
  static std::string MD5Hash(const std::string& text);
  static std::string GetDescryptKey();
  static std::string DecryptDES(const std::string& text, const std::string& key);
  static std::string GetGetDecryptDESWithoutToken(const std::string& text);
  static std::string GetDecryptDESDecodeMsg(const std::string& text);

  // --- Tests only.
  // Forgets all class-wide state, so that the next use runs the set-up again, with these addresses
  // in place of the build's.
  static void ResetForTesting(std::string apiUrl, std::string urlRoot);
  static const std::string& UserIdForTesting();
  static const std::string& TokenIdForTesting();
  static std::int32_t ArchiveVersionForTesting();
};

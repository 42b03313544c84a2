#pragma once
// The reference account service's stored data, in one SQLite file: users, archives, scores,
// feedback and the extra data attached to feedback. WAL mode with synchronous=FULL, so a write
// that returned is on disk before the reply that acknowledges it leaves; each write is one
// transaction, so a crash leaves it whole or absent. Every query binds its values.
// Thread-safe: one connection behind a mutex.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace accountserver {

struct UserRecord {
  std::string userid;
  std::string token;
};

struct StoredArchive {
  std::int64_t version = 0;
  std::string archive;
};

struct RankEntry {
  int rank = 0;
  std::string userid;
  std::string name;
  std::int64_t score = 0;
};

struct UserRank {
  int rank = 0;  // 0: no score yet
  std::int64_t score = 0;
  int total = 0;
};

class AccountStore {
 public:
  // Opens (creating when missing) the database file. Throws std::runtime_error.
  explicit AccountStore(const std::filesystem::path& file);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // Finds the user by markid or creates one, and gives it a fresh token.
  UserRecord SignIn(const std::string& gameid, const std::string& markid, std::int64_t type,
                    const std::string& name, const std::string& icon);
  // The user's current token, or nothing for an unknown user. Tokens are kept in memory as well,
  // written through by SignIn, since every request of a signed-in user asks for one.
  std::optional<std::string> Token(const std::string& gameid, const std::string& userid);
  // Stores the archive when it is newer than the stored one (or none is stored) and returns
  // what is stored afterwards.
  StoredArchive SyncArchive(const std::string& gameid, const std::string& userid, std::int64_t version,
                            const std::string& archive);
  std::optional<StoredArchive> Archive(const std::string& gameid, const std::string& userid);
  // Keeps the user's best score of the ranking.
  void UploadScore(const std::string& gameid, const std::string& rankingid, const std::string& userid,
                   std::int64_t score, const std::string& info);
  UserRank Rank(const std::string& gameid, const std::string& rankingid, const std::string& userid);
  std::vector<RankEntry> Top(const std::string& gameid, const std::string& rankingid, int count);
  std::int64_t AddFeedback(const std::string& gameid, const std::vector<std::string>& fields);
  std::int64_t AddExtraData(const std::string& gameid, const std::string& clientuserid,
                            const std::string& content);
  // The newest extra data of the user, newest first.
  std::vector<std::string> ExtraData(const std::string& gameid, const std::string& clientuserid, int count);
  std::int64_t FeedbackCount(const std::string& gameid);

 private:
  class Statement;
  void Exec(const char* sql);
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  std::shared_mutex tokensMutex_;
  std::unordered_map<std::string, std::string> tokens_;  // gameid "\n" userid -> token
};

}  // namespace accountserver

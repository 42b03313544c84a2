/*
 * Keeps users, archives, scores and feedback in one SQLite file. A method locks mutex_, prepares a
 * Statement, binds the values in the order of the question marks and steps through the rows, so
 * work made of several statements is not mixed with that of another thread. Tokens are also held
 * in tokens_, so that checking one seldom needs the database. That map has its own lock, which is
 * taken after mutex_ when both are held. SQLite errors come out as std::runtime_error with a text
 * that begins with "store: ".
 */
#include "tools/accountserver/AccountStore.h"

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/crypto/Hex.h"
#include "engine/crypto/Random.h"

namespace accountserver {

namespace {

// Each byte becomes two digits, so 8 bytes give a text of 16.
std::string RandomHex(std::size_t bytes) {
  std::vector<std::uint8_t> raw(bytes);
  engine::crypto::RandomBytes(raw);
  return engine::crypto::HexLower(raw);
}

// A token in the usual 8-4-4-4-12 form.
std::string NewToken() {
  // 16 bytes make 32 digits, and the cuts at 8, 12, 16 and 20 leave 12 for the last group.
  std::string hex = RandomHex(16);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

}  // namespace

// One prepared statement with its values bound in order.
class AccountStore::Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // When Fail throws here the destructor does not run, but nothing is lost: SQLite leaves stmt_
    // null if it cannot prepare the text.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same statement twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(const std::string& text) {
    // SQLite counts parameters from 1, hence the increment before use. SQLITE_TRANSIENT makes
    // SQLite copy the text, so a temporary may be bound.
    if (sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
      Fail("bind");
    return *this;
  }
  Statement& Bind(std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, ++index_, value) != SQLITE_OK) Fail("bind");
    return *this;
  }
  // True while there is a row.
  bool Step() {
    // After the last row a further step would start the statement over, so callers stop at the
    // first false.
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail("step");
    return false;
  }
  // Steps to the end and ignores rows; a write is complete only when its statement has finished.
  void Run() {
    while (Step()) {
    }
  }
  // Columns count from 0, unlike parameters. The length comes from SQLite, so a text with zero
  // bytes inside stays whole, and a NULL column reads as an empty text.
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  [[noreturn]] void Fail(const char* what) const {
    // The message belongs to the connection, not the statement. Callers hold mutex_, so another
    // thread cannot replace it before it is read.
    throw std::runtime_error(std::string("store: ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int index_ = 0;
};

AccountStore::AccountStore(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. It has to be closed, and the
    // message must be copied before that.
    std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("store: cannot open " + file.string() + ": " + error);
  }
  // Waits up to five seconds for a lock held by another connection before a statement fails as
  // busy.
  sqlite3_busy_timeout(db_, 5000);
  Exec("PRAGMA journal_mode=WAL");
  // With the write-ahead log, FULL syncs on every commit, so a change that was confirmed survives
  // a power cut.
  Exec("PRAGMA synchronous=FULL");
  Exec("PRAGMA foreign_keys=ON");
  // Existing tables are left as they are, so a changed column here does not reach an old file. The
  // keys carry rules used below: one user for each markid in a game, one archive for each user and
  // one score for each user and ranking. The upserts name these keys as their conflict targets.
  Exec(
      "CREATE TABLE IF NOT EXISTS users(gameid TEXT NOT NULL, userid TEXT NOT NULL, markid TEXT NOT NULL,"
      " type INTEGER NOT NULL, name TEXT NOT NULL, icon TEXT NOT NULL, token TEXT NOT NULL,"
      " PRIMARY KEY(gameid, userid), UNIQUE(gameid, markid));"
      "CREATE TABLE IF NOT EXISTS archives(gameid TEXT NOT NULL, userid TEXT NOT NULL,"
      " version INTEGER NOT NULL, archive TEXT NOT NULL, PRIMARY KEY(gameid, userid));"
      "CREATE TABLE IF NOT EXISTS scores(gameid TEXT NOT NULL, rankingid TEXT NOT NULL, userid TEXT NOT NULL,"
      " score INTEGER NOT NULL, info TEXT NOT NULL, PRIMARY KEY(gameid, rankingid, userid));"
      "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores(gameid, rankingid, score);"
      "CREATE TABLE IF NOT EXISTS feedback(id INTEGER PRIMARY KEY, gameid TEXT NOT NULL, msg TEXT NOT NULL,"
      " contact TEXT NOT NULL, documentinfo TEXT NOT NULL, appver TEXT NOT NULL, device TEXT NOT NULL,"
      " countrycode TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS extradata(id INTEGER PRIMARY KEY, gameid TEXT NOT NULL,"
      " clientuserid TEXT NOT NULL, content TEXT NOT NULL);");
}

// Statements live only inside the methods, so none is open here; SQLite would refuse to close with
// one left.
AccountStore::~AccountStore() { sqlite3_close(db_); }

void AccountStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // SQLite allocated the message, so it is copied before it is freed. The text may hold several
    // statements, as the table setup does.
    std::string text = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("store: " + text);
  }
}

// Finds the user by markid or creates one. Either way a new token is issued, so the one from an
// earlier sign-in stops working.
UserRecord AccountStore::SignIn(const std::string& gameid, const std::string& markid, std::int64_t type,
                                const std::string& name, const std::string& icon) {
  std::lock_guard lock(mutex_);
  // The random userid is used only for a new user; a known one gets the stored id back below.
  UserRecord user{RandomHex(8), NewToken()};
  // IMMEDIATE takes the write lock at once, so no other connection can add the same markid between
  // the search and the insert.
  Exec("BEGIN IMMEDIATE");
  try {
    Statement find(db_, "SELECT userid FROM users WHERE gameid = ? AND markid = ?");
    find.Bind(gameid).Bind(markid);
    if (find.Step()) {
      user.userid = find.Text(0);
      Statement update(
          db_, "UPDATE users SET token = ?, type = ?, name = ?, icon = ? WHERE gameid = ? AND userid = ?");
      update.Bind(user.token).Bind(type).Bind(name).Bind(icon).Bind(gameid).Bind(user.userid).Run();
    } else {
      Statement insert(
          db_, "INSERT INTO users(gameid, userid, markid, type, name, icon, token) VALUES(?,?,?,?,?,?,?)");
      insert.Bind(gameid)
          .Bind(user.userid)
          .Bind(markid)
          .Bind(type)
          .Bind(name)
          .Bind(icon)
          .Bind(user.token)
          .Run();
    }
    Exec("COMMIT");
  } catch (...) {
    // Called directly and not through Exec, whose exception would replace the one being passed on.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // Done after the commit, so a failed sign-in leaves the old token in place. mutex_ is still
  // held, so two sign-ins of one user reach the map in the same order as the database.
  std::unique_lock tokens(tokensMutex_);
  tokens_[gameid + '\n' + user.userid] = user.token;
  return user;
}

std::optional<std::string> AccountStore::Token(const std::string& gameid, const std::string& userid) {
  const std::string key = gameid + '\n' + userid;
  {
    // The shared lock lets many requests look up tokens at once. It must be released before mutex_
    // is taken: SignIn holds mutex_ while it waits for this lock, and the opposite order could
    // deadlock.
    std::shared_lock tokens(tokensMutex_);
    if (auto found = tokens_.find(key); found != tokens_.end()) return found->second;
  }
  std::lock_guard lock(mutex_);
  Statement find(db_, "SELECT token FROM users WHERE gameid = ? AND userid = ?");
  find.Bind(gameid).Bind(userid);
  // Unknown users are not remembered, so each such request asks the database again.
  if (!find.Step()) return std::nullopt;
  std::string token = find.Text(0);
  std::unique_lock tokens(tokensMutex_);
  // A sign-in that finished meanwhile has the newer token.
  return tokens_.try_emplace(key, token).first->second;
}

// Stores the archive only if its version is higher and returns what is stored afterwards.
StoredArchive AccountStore::SyncArchive(const std::string& gameid, const std::string& userid,
                                        std::int64_t version, const std::string& archive) {
  std::lock_guard lock(mutex_);
  Statement upsert(
      db_,
      "INSERT INTO archives(gameid, userid, version, archive) VALUES(?,?,?,?)"
      " ON CONFLICT(gameid, userid) DO UPDATE SET version = excluded.version, archive = excluded.archive"
      " WHERE excluded.version > archives.version"
      " RETURNING version, archive");
  upsert.Bind(gameid).Bind(userid).Bind(version).Bind(archive);
  StoredArchive stored;
  // RETURNING yields a row only when something was written. With version 5 stored, sending 6 gives
  // a row, while 5 or 4 gives none and the select below fetches the stored archive.
  bool written = upsert.Step();
  if (written) {
    stored = {upsert.Int(0), upsert.Text(1)};
    // The columns are read first, because the next step makes them invalid. Running to the end
    // completes the write.
    upsert.Run();
    return stored;
  }
  Statement find(db_, "SELECT version, archive FROM archives WHERE gameid = ? AND userid = ?");
  find.Bind(gameid).Bind(userid);
  if (find.Step()) stored = {find.Int(0), find.Text(1)};
  return stored;
}

std::optional<StoredArchive> AccountStore::Archive(const std::string& gameid, const std::string& userid) {
  std::lock_guard lock(mutex_);
  Statement find(db_, "SELECT version, archive FROM archives WHERE gameid = ? AND userid = ?");
  find.Bind(gameid).Bind(userid);
  if (!find.Step()) return std::nullopt;
  return StoredArchive{find.Int(0), find.Text(1)};
}

// Keeps the best score together with its own info: with 100 stored, 90 or another 100 changes
// neither.
void AccountStore::UploadScore(const std::string& gameid, const std::string& rankingid,
                               const std::string& userid, std::int64_t score, const std::string& info) {
  std::lock_guard lock(mutex_);
  Statement upsert(
      db_,
      "INSERT INTO scores(gameid, rankingid, userid, score, info) VALUES(?,?,?,?,?)"
      " ON CONFLICT(gameid, rankingid, userid) DO UPDATE SET score = excluded.score, info = excluded.info"
      " WHERE excluded.score > scores.score");
  upsert.Bind(gameid).Bind(rankingid).Bind(userid).Bind(score).Bind(info).Run();
}

// The queries run under one lock, so total, score and place belong to the same state of the table.
UserRank AccountStore::Rank(const std::string& gameid, const std::string& rankingid,
                            const std::string& userid) {
  std::lock_guard lock(mutex_);
  UserRank rank;
  Statement total(db_, "SELECT count(*) FROM scores WHERE gameid = ? AND rankingid = ?");
  total.Bind(gameid).Bind(rankingid);
  if (total.Step()) rank.total = static_cast<int>(total.Int(0));
  Statement own(db_, "SELECT score FROM scores WHERE gameid = ? AND rankingid = ? AND userid = ?");
  own.Bind(gameid).Bind(rankingid).Bind(userid);
  // Without a score of their own the user gets the total, and the other fields keep their initial
  // values.
  if (!own.Step()) return rank;
  rank.score = own.Int(0);
  Statement above(db_, "SELECT count(*) FROM scores WHERE gameid = ? AND rankingid = ? AND score > ?");
  above.Bind(gameid).Bind(rankingid).Bind(rank.score);
  // The place is the number of higher scores plus one, so equal scores share it: 100, 90, 90, 80
  // rank 1, 2, 2, 4.
  if (above.Step()) rank.rank = static_cast<int>(above.Int(0)) + 1;
  return rank;
}

std::vector<RankEntry> AccountStore::Top(const std::string& gameid, const std::string& rankingid, int count) {
  std::lock_guard lock(mutex_);
  // The inner count follows the same rule as Rank, so both give a user the same place. The left
  // join keeps scores whose user has no row and shows an empty name. Equal scores are ordered by
  // userid, so the list does not change between calls.
  Statement top(db_,
                "SELECT s.userid, coalesce(u.name, ''), s.score,"
                " (SELECT count(*) FROM scores o WHERE o.gameid = s.gameid AND o.rankingid = s.rankingid"
                "  AND o.score > s.score) + 1"
                " FROM scores s LEFT JOIN users u ON u.gameid = s.gameid AND u.userid = s.userid"
                " WHERE s.gameid = ? AND s.rankingid = ? ORDER BY s.score DESC, s.userid LIMIT ?");
  top.Bind(gameid).Bind(rankingid).Bind(static_cast<std::int64_t>(count));
  std::vector<RankEntry> entries;
  while (top.Step()) entries.push_back({static_cast<int>(top.Int(3)), top.Text(0), top.Text(1), top.Int(2)});
  return entries;
}

std::int64_t AccountStore::AddFeedback(const std::string& gameid, const std::vector<std::string>& fields) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT INTO feedback(gameid, msg, contact, documentinfo, appver, device, countrycode)"
                   " VALUES(?,?,?,?,?,?,?)");
  insert.Bind(gameid);
  // The columns do not allow NULL, which an unbound parameter would be, so missing fields become
  // empty texts. Fields after the sixth are ignored.
  for (std::size_t i = 0; i < 6; ++i) insert.Bind(i < fields.size() ? fields[i] : std::string());
  insert.Run();
  // This id belongs to the connection, which all threads share, so it must be read before mutex_
  // is released.
  return sqlite3_last_insert_rowid(db_);
}

std::int64_t AccountStore::AddExtraData(const std::string& gameid, const std::string& clientuserid,
                                        const std::string& content) {
  std::lock_guard lock(mutex_);
  Statement insert(db_, "INSERT INTO extradata(gameid, clientuserid, content) VALUES(?,?,?)");
  insert.Bind(gameid).Bind(clientuserid).Bind(content).Run();
  return sqlite3_last_insert_rowid(db_);
}

// Returns the newest entries first, at most count of them.
std::vector<std::string> AccountStore::ExtraData(const std::string& gameid, const std::string& clientuserid,
                                                 int count) {
  std::lock_guard lock(mutex_);
  Statement find(
      db_, "SELECT content FROM extradata WHERE gameid = ? AND clientuserid = ? ORDER BY id DESC LIMIT ?");
  find.Bind(gameid).Bind(clientuserid).Bind(static_cast<std::int64_t>(count));
  std::vector<std::string> contents;
  while (find.Step()) contents.push_back(find.Text(0));
  return contents;
}

std::int64_t AccountStore::FeedbackCount(const std::string& gameid) {
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT count(*) FROM feedback WHERE gameid = ?");
  count.Bind(gameid);
  // count(*) gives a row even for a game without feedback, so that case also returns 0.
  return count.Step() ? count.Int(0) : 0;
}

}  // namespace accountserver

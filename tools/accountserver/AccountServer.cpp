/*
 * Answers account requests over HTTPS on 127.0.0.1. A POST below "/api/" goes from Serve to
 * Answer, which parses the body, lets CheckEnvelope test it and then has Endpoint do the work on
 * the store. A refusal from either step ends in Answer as a coded JSON reply, while other
 * exceptions travel on to Serve and become HTTP 500. The two HTML pages skip the envelope and read
 * the store directly. The handler threads share one Impl, so the nonce memory and the log have a
 * mutex each. Start opens the store that the endpoints use, and Stop closes it after the last
 * handler is done.
 */
#include "tools/accountserver/AccountServer.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "engine/core/BoundedJson.h"
#include "engine/crypto/DesCbc.h"
#include "engine/crypto/Digest.h"
#include "engine/crypto/Hex.h"
#include "tools/accountserver/AccountStore.h"
#include "tools/accountserver/Pages.h"
#include "tools/server/SelfSignedCertificate.h"

namespace accountserver {

namespace {

using Json = nlohmann::ordered_json;

// httplib listens with a backlog of 5; many clients connecting at once would overflow it.
class Listener : public httplib::SSLServer {
 public:
  using httplib::SSLServer::SSLServer;
  // Calling listen again on a socket that already listens only changes its backlog, so this has to
  // come after the bind, once svr_sock_ holds the socket.
  void RaiseBacklog(int backlog) { ::listen(svr_sock_.load(), backlog); }
};

// UTF-8 to UTF-16 code units; a malformed byte becomes U+FFFD.
std::u16string ToUtf16(const std::string& text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0xFFFD;
    // The leading byte gives the length: 0xE4 >> 4 is 14, so three bytes. A stray continuation
    // byte such as 0x80 matches no pattern and gives 0.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      // An unknown lead byte, or a sequence cut off by the end of the text, uses up one byte and
      // keeps U+FFFD, so the loop always moves on.
      length = 1;
    } else {
      // The mask drops the length bits of the leading byte: for three bytes 0xFF >> 4 leaves the
      // low four bits. Each further byte adds six.
      cp = length == 1 ? c : c & (0xFF >> (length + 1));
      for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (cp >= 0x10000) {
      // Code points above U+FFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600, which
      // gives 0xD83D and 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Md5Upper(const std::string& text) {
  return engine::crypto::HexUpper(engine::crypto::DigestOf(engine::crypto::DigestKind::Md5, text));
}

std::string Reply(int code, const std::string& msg) { return Json{{"code", code}, {"msg", msg}}.dump(); }

std::string Success(const Json& data) {
  return Json{{"code", 200}, {"msg", "success"}, {"data", data}}.dump();
}

// Returned by CheckEnvelope and thrown by Endpoint. It does not derive from std::exception, so the
// handler in Serve would not catch it; Answer has to.
struct Refusal {
  int code;
  std::string why;
};

// Null when the member is absent or not a string. The pointer leads into body and is good only as
// long as body lives unchanged.
const std::string* TextMember(const Json& body, const char* name) {
  auto found = body.find(name);
  return found != body.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// Takes whole numbers only; 1.0 is a float to the JSON library and is refused.
std::optional<std::int64_t> NumberMember(const Json& body, const char* name) {
  auto found = body.find(name);
  if (found == body.end() || !found->is_number_integer()) return std::nullopt;
  // Without this test 9223372036854775808, one more than INT64_MAX, would turn negative in the
  // conversion below.
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return std::nullopt;
  return found->get<std::int64_t>();
}

// Items of a channel's list whose "language" (and "version") match or are absent.
Json Matching(const nlohmann::json& byChannel, const std::string& channel, const std::string& language,
              const std::string* version) {
  Json out = Json::array();
  auto list = byChannel.find(channel);
  // An unknown channel gives an empty list, not a refusal.
  if (list == byChannel.end() || !list->is_array()) return out;
  for (const auto& item : *list) {
    // An item that is not an object matches anything, and so does one without the member. A member
    // that is present but not a string matches nothing.
    auto matches = [&](const char* name, const std::string& wanted) {
      auto value = item.find(name);
      return !item.is_object() || value == item.end() ||
             (value->is_string() && value->get<std::string>() == wanted);
    };
    // The configuration and the reply use different JSON types, so the item crosses over as text.
    // A null version leaves that filter out.
    if (matches("language", language) && (!version || matches("version", *version)))
      out.push_back(Json::parse(item.dump()));
  }
  return out;
}

// The requests of a signed-in user, which carry "userid" and "token".
bool IsUserRequest(const std::string& path) {
  // Paths listed here get the token check in CheckEnvelope. Endpoint relies on it, so a new
  // endpoint for signed-in users has to be added in both places.
  return path == "/api/User/Sync" || path == "/api/User/Heartbeat" || path == "/api/User/UploadScore" ||
         path == "/api/User/GetUserRank";
}

}  // namespace

// Sorts by UTF-16 units but joins the original UTF-8 texts. The two orders differ: U+1F600 begins
// with 0xD83D and so sorts before U+FF5E, although its UTF-8 bytes are greater. The key is sorted
// in like any value: "b" and "a" with the key "aa" give "a&aa&b" before hashing. The items point
// into values and key, which outlive them.
std::string ServiceSignature(const std::vector<std::string>& values, const std::string& key) {
  std::vector<std::pair<std::u16string, const std::string*>> items;
  for (const auto& v : values) items.emplace_back(ToUtf16(v), &v);
  items.emplace_back(ToUtf16(key), &key);
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) joined += '&';
    joined += *items[i].second;
  }
  return Md5Upper(joined);
}

// The request handlers hold a raw pointer to this object, so the listener must be stopped before
// it goes away.
struct AccountServer::Impl {
  ServerOptions options;
  std::unique_ptr<AccountStore> store;
  std::unique_ptr<Listener> server;
  // Kept across Stop and a new Start, so clients that trust the written certificate can still
  // connect.
  std::optional<testserver::SelfSignedCertificate> certificate;
  std::thread thread;
  // The configured port, or after a Start with 0 the one the system chose. A later Start binds the
  // same port again.
  int port = 0;

  // Guards nonces and nonceOrder, which must hold the same keys: the set finds repeats, the queue
  // tells when to forget them.
  std::mutex nonceMutex;
  std::unordered_set<std::string> nonces;
  std::deque<std::pair<std::int64_t, std::string>> nonceOrder;  // (last second it counts, key)
  std::mutex logMutex;

  // The lock covers write and flush together, as handler threads log at the same time.
  void Log(const std::string& line) {
    if (!options.log) return;
    std::lock_guard lock(logMutex);
    std::fprintf(options.log, "accountserver: %s\n", line.c_str());
    std::fflush(options.log);
  }

  // True when the nonce is new for the game. It is remembered for as long as its request's
  // timestamp stays inside the window: a replay after that is refused as stale anyway.
  bool FreshNonce(const std::string& gameid, const std::string& nonce, std::int64_t timestamp,
                  std::int64_t now) {
    std::lock_guard lock(nonceMutex);
    // An entry goes once its last second has passed. With a window of 300 the timestamp 1000
    // counts until 1300 and is dropped at 1301, when the timestamp check refuses it too. The queue
    // is in order of arrival, so a late expiry at the front can keep later entries longer than
    // needed, but none is dropped early.
    while (!nonceOrder.empty() && nonceOrder.front().first < now) {
      nonces.erase(nonceOrder.front().second);
      nonceOrder.pop_front();
    }
    // The nonce has been checked to be digits only, so the last newline marks the end of the
    // gameid and two different pairs cannot give the same key.
    std::string key = gameid + '\n' + nonce;
    if (!nonces.insert(key).second) return false;
    nonceOrder.emplace_back(timestamp + options.config.timeWindow.count(), std::move(key));
    return true;
  }

  // Returns nothing when the request may go on; game is then set and points into the
  // configuration. The order matters: the game supplies the key for the signature, and a nonce is
  // recorded only after signature and timestamp have passed, so an unsigned request cannot use one
  // up.
  std::optional<Refusal> CheckEnvelope(const std::string& path, const Json& body, const GameConfig*& game) {
    const std::string* gameid = TextMember(body, "gameid");
    auto found = gameid ? options.config.games.find(*gameid) : options.config.games.end();
    if (found == options.config.games.end()) return Refusal{4004, "unknown game"};
    game = &found->second;
    const std::string* sign = TextMember(body, "sign");
    if (!sign) return Refusal{4003, "no signature"};
    std::vector<std::string> values;
    for (const auto& [name, value] : body.items()) {
      if (name == "sign") continue;
      // Texts are signed without quotes, other values in compact JSON form: 5 as "5" and true as
      // "true". Member names are not part of the signature.
      values.push_back(value.is_string() ? value.get<std::string>() : value.dump());
    }
    std::string expected = ServiceSignature(values, game->key);
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must be
    // compared first. Its running time does not tell where the texts differ.
    if (sign->size() != expected.size() || CRYPTO_memcmp(sign->data(), expected.data(), expected.size()) != 0)
      return Refusal{4003, "wrong signature"};
    auto timestamp = NumberMember(body, "timestamp");
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::int64_t window = options.config.timeWindow.count();
    // Both ends are included: at 1000 with a window of 300, 700 to 1300 pass. The window is added
    // to the clock, not to the sent number, so an extreme timestamp cannot overflow.
    if (!timestamp || *timestamp < now - window || *timestamp > now + window)
      return Refusal{4002, "timestamp outside the window"};
    const std::string* nonce = TextMember(body, "nonce");
    // One to eight digits without a leading zero: "0" passes, "07" does not. That leaves one
    // spelling for each number.
    if (!nonce || nonce->empty() || nonce->size() > 8 ||
        !std::all_of(nonce->begin(), nonce->end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (nonce->size() > 1 && (*nonce)[0] == '0'))
      return Refusal{4001, "malformed nonce"};
    if (!FreshNonce(game->gameid, *nonce, *timestamp, now)) return Refusal{4001, "nonce used before"};
    // The nonce is already spent here, so a request refused for its token cannot be repeated with
    // the same one. A missing member or an unknown user gives the same answer as a wrong token.
    if (IsUserRequest(path)) {
      const std::string* userid = TextMember(body, "userid");
      const std::string* token = TextMember(body, "token");
      std::optional<std::string> stored =
          userid && token ? store->Token(game->gameid, *userid) : std::nullopt;
      if (!stored || stored->size() != token->size() ||
          CRYPTO_memcmp(stored->data(), token->data(), token->size()) != 0)
        return Refusal{4005, "the token is not the user's"};
    }
    return std::nullopt;
  }

  // A cipher error is no Refusal: it passes through Answer and ends as HTTP 500 in Serve.
  std::string Encrypted(const std::string& plain, const std::string& key) {
    auto cipher = engine::DesCbcEncrypt(plain, key, options.config.desIv);
    if (!cipher) throw std::runtime_error(cipher.Error());
    return engine::Base64Encode(cipher.Value());
  }

  std::string KeyWithoutToken(const GameConfig& game) { return game.key.substr(0, 8); }

  // The token "12-34567" and the game key "abcdefgh" give "1234abcd".
  std::string UserKey(const GameConfig& game, const std::string& token) {
    std::string plain;
    for (char c : token)
      if (c != '-') plain += c;
    return plain.substr(0, 4) + game.key.substr(0, 4);
  }

  std::string Endpoint(const std::string& path, const Json& body, const GameConfig& game);
  std::string Answer(const std::string& path, const std::string& text);
  void Serve(const httplib::Request& req, httplib::Response& res);
};

// Runs only after CheckEnvelope has accepted the request. Missing or mistyped members and unknown
// paths leave by throwing a Refusal, which Answer turns into the reply.
std::string AccountServer::Impl::Endpoint(const std::string& path, const Json& body, const GameConfig& game) {
  // The returned reference leads into body, which lives for the whole call, so the results can be
  // kept without a copy.
  auto text = [&](const char* name) -> const std::string& {
    const std::string* value = TextMember(body, name);
    if (!value) throw Refusal{4000, std::string("\"") + name + "\" must be a text"};
    return *value;
  };
  auto number = [&](const char* name) {
    auto value = NumberMember(body, name);
    if (!value) throw Refusal{4000, std::string("\"") + name + "\" must be a whole number"};
    return *value;
  };
  const std::string& gameid = game.gameid;
  if (path == "/api/User/Login") {
    // The order in which these arguments are evaluated is open, so with several members missing
    // the reply may name any of them.
    UserRecord user = store->SignIn(gameid, text("markid"), number("type"), text("name"), text("icon"));
    return Success(Json{{"userid", user.userid}, {"tokenid", user.token}});
  }
  if (path == "/api/Feedback/AddExtraData") {
    std::int64_t id = store->AddExtraData(gameid, text("clientuserid"), text("content"));
    return Success(Json{{"id", id}});
  }
  if (path == "/api/Config/Sync") {
    // Called only for their checks: a missing or mistyped member is refused, but the values do not
    // change the reply.
    text("appVer");
    number("lastVer");
    return Success(Json(Encrypted(game.config.dump(), KeyWithoutToken(game))));
  }
  if (path == "/api/Channelpay/GetAppVersion") {
    // The channel is a number here but a text in the two list requests below; JSON member names
    // are texts, hence the conversion.
    std::string channel = std::to_string(number("channel"));
    auto found = game.appVersions.find(channel);
    // A channel without an entry gets an encrypted empty object, not a refusal.
    std::string plain = found != game.appVersions.end() ? found->dump() : "{}";
    return Success(Json(Encrypted(plain, KeyWithoutToken(game))));
  }
  if (path == "/api/Activity/GetActivitiesWithChannel") {
    Json list = Matching(game.activities, text("channel"), text("language"), nullptr);
    return Success(Json(Encrypted(list.dump(), KeyWithoutToken(game))));
  }
  if (path == "/api/Anoncement/GameAnoncementsWithChannel") {
    const std::string& version = text("version");
    Json list = Matching(game.announcements, text("channel"), text("language"), &version);
    return Success(Json(Encrypted(list.dump(), KeyWithoutToken(game))));
  }
  if (path == "/api/Feedback/Submit") {
    // The order of the list is the column order that AddFeedback binds, so the two must change
    // together.
    std::int64_t id = store->AddFeedback(gameid, {text("msg"), text("contact"), text("documentinfo"),
                                                  text("appVer"), text("device"), text("countryCode")});
    return Success(Json{{"id", id}});
  }
  // The requests of a signed-in user; the envelope check has matched their token.
  const std::string& userid = text("userid");
  const std::string& token = text("token");
  if (path == "/api/User/Sync") {
    // The reply carries what the store holds afterwards: a client sending version 3 while 5 is
    // stored gets version 5 back.
    StoredArchive stored = store->SyncArchive(gameid, userid, number("archiveVersion"), text("archive"));
    Json data{{"Archiveversion", stored.version}, {"Archive", stored.archive}};
    return Success(Json(Encrypted(data.dump(), UserKey(game, token))));
  }
  if (path == "/api/User/Heartbeat") {
    return Success(Json{{"userid", userid},
                        {"time", std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count()}});
  }
  if (path == "/api/User/UploadScore") {
    const std::string& rankingid = text("rankingid");
    // A score that does not beat the stored one is dropped by the store, and the reply is still a
    // success.
    store->UploadScore(gameid, rankingid, userid, number("score"), text("info"));
    return Success(Json{{"rankingid", rankingid}});
  }
  if (path == "/api/User/GetUserRank") {
    const std::string& rankingid = text("rankingid");
    UserRank rank = store->Rank(gameid, rankingid, userid);
    return Success(
        Json{{"rankingid", rankingid}, {"rank", rank.rank}, {"score", rank.score}, {"total", rank.total}});
  }
  throw Refusal{404, "no such endpoint"};
}

// Needs no HTTP. The observer runs first and so also sees bodies that are refused below.
std::string AccountServer::Impl::Answer(const std::string& path, const std::string& text) {
  if (options.observer) options.observer(path, text);
  // A body too large or nested too deep is refused as one that is not JSON.
  Json body = engine::ReadBoundedJson<Json>(text).value;
  std::string gameid = "?";
  try {
    if (body.is_discarded() || !body.is_object()) throw Refusal{4000, "the body is not a JSON object"};
    // Read before the checks so that the log line can name the game even when it is not
    // configured.
    if (const std::string* id = TextMember(body, "gameid")) gameid = *id;
    const GameConfig* game = nullptr;
    if (auto refusal = CheckEnvelope(path, body, game)) throw *refusal;
    return Endpoint(path, body, *game);
  } catch (const Refusal& refusal) {
    // The gameid may be any text the sender chose, so the log keeps its first 40 bytes at most.
    Log("refused " + path + " of game " + (gameid.size() > 40 ? gameid.substr(0, 40) + "..." : gameid) +
        ": " + std::to_string(refusal.code) + " " + refusal.why);
    return Reply(refusal.code, refusal.why);
  }
}

// Refusals from Answer go out with HTTP status 200, as their code is in the JSON; only unknown
// paths, unknown games and internal errors set another status.
void AccountServer::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
  auto param = [&](const char* name) { return req.get_param_value(name); };
  const bool isPage = req.method == "GET" &&
                      (req.path == "/pages/feedbackserve/feedbackserve.html" || req.path == "/ranking/index");
  try {
    // Tested before the "/api/" prefix because the fixed path may lie below it. An empty setting
    // turns this branch off.
    if (req.method == "POST" && !options.staticReplyPath.empty() && req.path == options.staticReplyPath) {
      res.set_content(R"({"code":200,"msg":"success"})", "application/json;charset=utf-8");
    } else if (req.method == "POST" && req.path.rfind("/api/", 0) == 0) {
      res.set_content(Answer(req.path, req.body), "application/json;charset=utf-8");
    } else if (isPage && options.config.games.count(param("gameid")) == 0) {
      // This branch must stay ahead of the two page branches: they look the game up with at(),
      // which throws for an unknown one.
      res.status = 404;
      res.set_content(NotFoundPage("unknown game"), "text/html;charset=utf-8");
    } else if (isPage && req.path == "/ranking/index") {
      const GameConfig& game = options.config.games.at(param("gameid"));
      // The page shows the first 100 places and, through Rank, also the place of a user further
      // down.
      const std::string userid = param("userid"), rankid = param("rankid");
      res.set_content(
          LeaderboardPage(game.name.empty() ? game.gameid : game.name, rankid, userid,
                          store->Top(game.gameid, rankid, 100), store->Rank(game.gameid, rankid, userid)),
          "text/html;charset=utf-8");
    } else if (isPage) {
      const GameConfig& game = options.config.games.at(param("gameid"));
      res.set_content(FeedbackPage({game.gameid, game.name, param("clientuserid"), param("appver"),
                                    param("device"), param("lang")},
                                   store->ExtraData(game.gameid, param("clientuserid"), 20)),
                      "text/html;charset=utf-8");
    } else {
      res.status = 404;
      res.set_content(Reply(404, "no such endpoint"), "application/json;charset=utf-8");
    }
  } catch (const std::exception& e) {
    // The details go to the log only; the client learns no more than that an error happened.
    Log("internal error on " + req.path + ": " + e.what());
    res.status = 500;
    res.set_content(Reply(500, "internal error"), "application/json;charset=utf-8");
  }
}

AccountServer::AccountServer(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->port = impl_->options.port;
}

// The thread must be joined before its std::thread is destroyed, or the program would terminate.
AccountServer::~AccountServer() { Stop(); }

// Does nothing while the server runs. The server member is set only near the end, so after an
// earlier failure Start can be called again. Start and Stop take no lock, so calls to them must
// not overlap.
void AccountServer::Start() {
  Impl& s = *impl_;
  if (s.server) return;
  std::filesystem::create_directories(s.options.dataFolder);
  s.store = std::make_unique<AccountStore>(s.options.dataFolder / "accountservice.db");
  if (!s.certificate) {
    s.certificate = testserver::SelfSignedCertificate::Generate();
    if (!s.options.certificateFile.empty()) s.certificate->WriteCertificate(s.options.certificateFile);
  }
  auto server = std::make_unique<Listener>(s.certificate->certificate.get(), s.certificate->key.get());
  if (!server->is_valid()) throw std::runtime_error("account server: cannot set up TLS");
  const std::size_t threads = static_cast<std::size_t>(std::max(1, s.options.threads));
  // httplib takes ownership of the pool. A kept-alive connection holds its thread until it closes,
  // so the pool size limits how many connections are served at once.
  server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server->set_keep_alive_max_count(100000);
  // Stop waits for idle kept-alive connections; a short idle time keeps that wait short.
  server->set_keep_alive_timeout(1);
  server->set_tcp_nodelay(true);
  // 16 MiB; httplib itself answers a longer body with an error, before Serve sees it.
  server->set_payload_max_length(16 * 1024 * 1024);
  Impl* raw = &s;
  auto serve = [raw](const httplib::Request& req, httplib::Response& res) { raw->Serve(req, res); };
  server->Get(".*", serve);
  server->Post(".*", serve);
  if (s.port == 0) {
    s.port = server->bind_to_any_port("127.0.0.1");
    if (s.port <= 0) {
      // Back to 0, so that another Start asks for a free port again.
      s.port = 0;
      throw std::runtime_error("account server: cannot bind 127.0.0.1");
    }
  } else if (!server->bind_to_port("127.0.0.1", s.port)) {
    throw std::runtime_error("account server: cannot bind 127.0.0.1:" + std::to_string(s.port));
  }
  server->RaiseBacklog(512);
  Listener* listener = server.get();
  // The raw pointer stays valid when the unique_ptr is moved into the Impl below, as the listener
  // itself does not move.
  s.thread = std::thread([listener] { listener->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!listener->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Handed over before the test so that Stop finds the server and joins the thread when the
  // listener did not come up.
  s.server = std::move(server);
  if (!listener->is_running()) {
    Stop();
    throw std::runtime_error("account server: the listener did not start");
  }
  s.Log("serving " + std::to_string(s.options.config.games.size()) + " game(s) on " + BaseUrl());
}

// The order matters: the join returns when the listener and its handlers are done, and only then
// may the store they use be closed. A second call does nothing. Nonces, port and certificate stay
// for the next Start.
void AccountServer::Stop() {
  Impl& s = *impl_;
  if (!s.server) return;
  s.server->stop();
  if (s.thread.joinable()) s.thread.join();
  s.server.reset();
  s.store.reset();
  s.Log("stopped");
}

int AccountServer::Port() const { return impl_->port; }

std::string AccountServer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

// Endpoints that read or write data need a started server, as the store exists only between Start
// and Stop.
std::string AccountServer::Answer(const std::string& path, const std::string& body) {
  return impl_->Answer(path, body);
}

}  // namespace accountserver

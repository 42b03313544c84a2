/*
 * Turns each service operation into a signed POST and its reply into a (code, text) answer. An
 * operation first runs SetUp, then builds its fields by one of two routes: WithEnvelope for calls
 * that identify the game, GetBaseJsonData for calls made in the signed-in user's name. Both routes
 * end in PostJson, which signs the request and starts it on the host component. A successful Login
 * writes the token and user id into the shared State, where later user calls and the user key read
 * them, so Login has to succeed before those carry real ids.
 */
#include "accountservice/VelmoraServices.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "accountservice/AccountBuildSettings.h"
#include "accountservice/AccountProtocol.h"
#include "engine/core/BoundedJson.h"
#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Resources.h"

namespace {

using Sdk::AccountProtocol;
using Sdk::AccountRequest;

// All class-wide data sits in one value, so assigning State{} is a full reset: the addresses
// return to the build's and the ids become empty. tokenid and userid stay empty until a Login
// succeeds.
struct State {
  bool setUp = false;
  std::string apiUrl{Sdk::AccountBuildSettings::kServiceBase};
  std::string urlRoot{Sdk::AccountBuildSettings::kServiceRoot};
  std::string gameId;
  std::string gameKey;
  std::string tokenid;
  std::string userid;
  std::int32_t archiveVersion = 0;
  engine::Ref<VelmoraServices> instance;
};

// The state is built on the first call, so code that runs during static initialisation can use it
// whatever the order of the source files.
State& S() {
  static State state;
  return state;
}

// The reset also clears setUp, so the next operation reads the settings asset again and makes a
// new host.
const engine::ProcessState::Holder holder{"VelmoraServices", engine::ProcessState::Stage::System,
                                          [] { S() = State{}; }};

// A text member of the settings asset; empty when absent or not a text.
std::string SettingText(const nlohmann::json& asset, const char* name) {
  // The type test comes before get because get<std::string> throws on another type; an identifier
  // written as a number therefore counts as missing.
  auto found = asset.find(name);
  return found != asset.end() && found->is_string() ? found->get<std::string>() : std::string();
}

State& SetUp() {
  State& s = S();
  if (s.setUp) return s;
  // Set before the work, so a failed set-up is not tried again: the error is written once, and
  // later requests are refused in PostJson for want of a host.
  s.setUp = true;
  std::optional<nlohmann::json> asset = engine::Resources::LoadJson("AdManagerSettings");
  if (asset && asset->is_object()) {
    s.gameId = SettingText(*asset, "AndroidGameId");
    s.gameKey = SettingText(*asset, "AndroidGameSecret");
  }
  // Values read so far stay in the state after a failure; PostJson looks at them to choose its
  // message.
  if (!asset || !asset->is_object() || s.apiUrl.empty() || s.gameId.empty() || s.gameKey.empty()) {
    engine::Console::Error(VelmoraServices::kNoConfiguration);
    return s;
  }
  engine::Console::Log("VelmoraService: " + s.apiUrl + "=" + s.gameId);
  engine::Object* object = engine::Object::Create("VelmoraServices");
  s.instance = object->AddComponent<VelmoraServices>();
  // Without this the host would go away with its scene, and since setUp stays true no other would
  // be made: every later request would answer kNoHost.
  engine::KeepAcrossSceneLoads(object);
  return s;
}

// The text of a JSON value: a string as it is, a number as its digits; nothing for anything else.
std::optional<std::string> TextOf(const nlohmann::json& value) {
  // Strings are taken out first because dump would keep their quotes. The number 42 gives "42", so
  // ids sent as numbers or as strings end up alike.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  return std::nullopt;
}

// A missing member, an unusable one and a parent that is no object all give nullopt, so the result
// of ParseReply can be passed in without a check of its own.
std::optional<std::string> MemberText(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(name);
  return found == object.end() ? std::nullopt : TextOf(*found);
}

// A reply body from the service; a discarded value when it is not JSON, too large or too deep.
nlohmann::json ParseReply(const std::string& body) {
  return engine::ReadBoundedJson<nlohmann::json>(body).value;
}

// Calling an empty std::function throws, hence the test. The void result lets the reply handlers
// write "return Call(...)" to answer and leave in one step.
void Call(const VelmoraServices::Callback& callback, int code, const std::string& text) {
  if (callback) callback(code, text);
}

// Reads the game id straight from the state, so the caller must have run SetUp first; otherwise
// the id is still empty.
AccountRequest WithEnvelope(AccountRequest request) {
  State& s = S();
  AccountProtocol::AddEnvelope(request, s.gameId, AccountProtocol::UnixSecondsRounded());
  return request;
}

// Before a sign-in, userid and token are still sent, as empty texts. Nonce and timestamp are made
// anew for each request.
AccountRequest GetBaseJsonData() {
  State& s = S();
  AccountRequest request;
  request.AddText("userid", s.userid).AddText("token", s.tokenid).AddText("gameid", s.gameId);
  request.AddText("nonce", AccountProtocol::NewNonce())
      .AddNumber("timestamp", AccountProtocol::UnixSecondsRounded());
  return request;
}

void PostJson(const std::string& path, AccountRequest request, VelmoraServices::Callback completion) {
  State& s = S();
  // Must be the last field added: the signature is computed from the request as it stands here,
  // and a field added later would not be covered by it.
  request.AddText("sign", AccountProtocol::GetSign(request, s.gameKey));
  engine::Console::Log("PostJson:Url=" + path + ",data=" + request.ToLoggedJson("token"));
  VelmoraServices* host = s.instance.Get();
  // Checked at each request, since the host can be destroyed or deactivated after set-up. The
  // request line above is already logged by then, even for a refused request.
  if (host == nullptr || !host->GetObject().ActiveInHierarchy()) {
    const char* message =
        s.gameKey.empty() || s.gameId.empty() ? VelmoraServices::kNoConfiguration : VelmoraServices::kNoHost;
    engine::Console::Error(std::string("PostJson: ") + message);
    // On this path the callback runs before PostJson returns, so a caller can get its answer while
    // still inside its own call to Login or another operation.
    Call(completion, 2, message);
    return;
  }
  // Takes over completion, so it has to follow the early return above, which still uses it. An
  // empty text from CheckError means success.
  auto finished = [completion = std::move(completion)](const engine::HttpResponse& response) {
    std::string message = AccountProtocol::CheckError(response);
    if (message.empty())
      Call(completion, 1, response.body);
    else
      Call(completion, 2, message);
  };
  host->StartTask(
      AccountProtocol::HttpPostHelper(s.apiUrl + path, request.ToJson(), std::move(finished), -1));
}

// A query whose "data" is encrypted under the message key without token.
VelmoraServices::Callback DecryptingWithoutToken(VelmoraServices::Callback callback,
                                                 std::function<void(const std::string&)> beforeAnswer = {}) {
  // Wraps a callback so that PostJson's (1, body) becomes (1, decrypted "data"). A failure passes
  // through with its message, and beforeAnswer runs just ahead of a successful answer.
  return [callback = std::move(callback), beforeAnswer = std::move(beforeAnswer)](int code,
                                                                                  const std::string& text) {
    if (code != 1) return Call(callback, 2, text);
    std::optional<std::string> data = MemberText(ParseReply(text), "data");
    if (!data) return Call(callback, 2, VelmoraServices::kNoData);
    std::string plain;
    try {
      plain = VelmoraServices::GetGetDecryptDESWithoutToken(*data);
    } catch (const std::out_of_range& e) {
      return Call(callback, 2, e.what());
    }
    if (beforeAnswer) beforeAnswer(plain);
    Call(callback, 1, plain);
  };
}

}  // namespace

// The reference points into the shared state: it stays valid, but a reset changes the text behind
// it.
const std::string& VelmoraServices::URL_ROOT() { return SetUp().urlRoot; }

void VelmoraServices::Init() { SetUp(); }

void VelmoraServices::ServerConfig(Callback callback) {
  SetUp();
  AccountRequest request;
  request.AddText("appVer", "0").AddNumber("lastVer", 0);
  PostJson(ConfigSync, WithEnvelope(std::move(request)), DecryptingWithoutToken(std::move(callback)));
}

void VelmoraServices::GameServerVersion(std::int32_t channel, Callback callback) {
  SetUp();
  AccountRequest request;
  request.AddNumber("channel", channel);
  PostJson(ChannelpayGetAppVersion, WithEnvelope(std::move(request)),
           DecryptingWithoutToken(std::move(callback),
                                  [](const std::string& plain) { ShowLog("GameServerVersion:" + plain); }));
}

void VelmoraServices::ActivityBy(const std::string& channel, const std::string& language, Callback callback) {
  SetUp();
  AccountRequest request;
  request.AddText("channel", channel).AddText("language", language);
  PostJson(getActivitiesWithChannel, WithEnvelope(std::move(request)),
           DecryptingWithoutToken(std::move(callback)));
}

void VelmoraServices::AnnouncementBy(const std::string& channel, const std::string& version,
                                     const std::string& language, Callback callback) {
  SetUp();
  AccountRequest request;
  request.AddText("channel", channel).AddText("version", version).AddText("language", language);
  PostJson(gameAnoncementsWithChannel, WithEnvelope(std::move(request)),
           DecryptingWithoutToken(std::move(callback)));
}

void VelmoraServices::Login(const std::string& id, std::int32_t type, const std::string& name,
                            const std::string& icon, Callback callback) {
  SetUp();
  AccountRequest request;
  request.AddText("markid", id).AddNumber("type", type).AddText("name", name).AddText("icon", icon);
  PostJson(UserLogin, WithEnvelope(std::move(request)),
           [callback = std::move(callback)](int code, const std::string& text) {
             if (code != 1) return Call(callback, 2, text);
             nlohmann::json reply = ParseReply(text);
             // Points into reply, so it must not outlive this handler. The contains test matters
             // because operator[] on a non-const object would insert a null member.
             const nlohmann::json* data =
                 reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
             std::optional<std::string> tokenid = data ? MemberText(*data, "tokenid") : std::nullopt;
             std::optional<std::string> userid = data ? MemberText(*data, "userid") : std::nullopt;
             // Both ids are required before either is stored, so a token is never paired with the
             // user id of another sign-in.
             if (!tokenid || !userid) return Call(callback, 2, kLoginWithoutIds);
             State& s = S();
             s.tokenid = std::move(*tokenid);
             s.userid = std::move(*userid);
             // The callback receives a reference to the stored id itself; one that needs the text
             // later should copy it.
             Call(callback, 1, s.userid);
           });
}

// Sends the archive and answers with the one the service returns. The reply is unpacked twice: the
// body is JSON whose "data" is encrypted, and the decrypted text is JSON again, holding "Archive"
// and "Archiveversion".
void VelmoraServices::CommitArchive(const std::string& archiveStr, std::int64_t archiveVersion,
                                    Callback callback) {
  SetUp();
  ShowLog("CommitArchive_version = " + std::to_string(archiveVersion));
  AccountRequest request = GetBaseJsonData();
  request.AddText("archive", archiveStr).AddNumber("archiveVersion", archiveVersion);
  PostJson(UserSync, std::move(request), [callback = std::move(callback)](int code, const std::string& text) {
    if (code != 1) return Call(callback, 2, text);
    std::optional<std::string> data = MemberText(ParseReply(text), "data");
    if (!data) return Call(callback, 2, kNoData);
    std::string plain;
    try {
      // The key is built when the reply arrives, from the token held at that moment.
      plain = GetDecryptDESDecodeMsg(*data);
    } catch (const std::out_of_range& e) {
      return Call(callback, 2, e.what());
    }
    nlohmann::json archive = ParseReply(plain);
    if (!archive.is_object()) return Call(callback, 2, kArchiveNotObject);
    std::optional<std::string> stored = MemberText(archive, "Archive");
    if (!stored) return Call(callback, 2, kNoData);
    std::int32_t version = 0;
    if (auto text = MemberText(archive, "Archiveversion")) {
      // The whole text must be a 32-bit number: "12" gives 12, while "12a" stops early and
      // "3000000000" is out of range, so both give 0. An unreadable version does not fail the
      // call.
      auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), version);
      if (error != std::errc() || end != text->data() + text->size()) version = 0;
    }
    S().archiveVersion = version;
    Call(callback, 1, *stored);
  });
}

// The answer is the reply body as received, with no "data" taken out or decrypted;
// _userGetUserRank and Feedback do the same.
void VelmoraServices::_userHeartbeat(Callback callback) {
  SetUp();
  PostJson(UserHeartbeat, GetBaseJsonData(), std::move(callback));
}

void VelmoraServices::UploadScore(const std::string& rankingid, std::int32_t score, const std::string& info,
                                  std::function<void(bool)> callback) {
  SetUp();
  AccountRequest request = GetBaseJsonData();
  request.AddText("rankingid", rankingid).AddNumber("score", score).AddText("info", info);
  PostJson(UserUploadScore, std::move(request),
           [callback = std::move(callback)](int code, const std::string&) {
             // The callback type differs from Callback, so the empty test is made here. Every
             // failure, a missing host included, arrives as false.
             if (callback) callback(code == 1);
           });
}

void VelmoraServices::_userGetUserRank(const std::string& rankingid, Callback callback) {
  SetUp();
  AccountRequest request = GetBaseJsonData();
  request.AddText("rankingid", rankingid);
  PostJson(UserGetUserRank, std::move(request), std::move(callback));
}

void VelmoraServices::Feedback(const std::string& imsg, const std::string& contact,
                               const std::string& savedata, const std::string& appVer,
                               const std::string& deviceid, const std::string& countrycode,
                               Callback callback) {
  SetUp();
  AccountRequest request;
  request.AddText("msg", imsg)
      .AddText("contact", contact)
      .AddText("documentinfo", savedata)
      .AddText("appVer", appVer)
      .AddText("device", deviceid)
      .AddText("countryCode", countrycode);
  PostJson(feedback, WithEnvelope(std::move(request)), std::move(callback));
}

// Before a sign-in the user part is empty: rank "7" ends the link with "&userid=&rankid=7".
std::string VelmoraServices::GetLeaderboardLink(const std::string& rankId) {
  State& s = SetUp();
  return s.urlRoot + "/ranking/index?gameid=" + s.gameId + "&userid=" + s.userid + "&rankid=" + rankId;
}

std::int32_t VelmoraServices::GetUnixTime() { return AccountProtocol::UnixSecondsRounded(); }

std::string VelmoraServices::ShowLog(const std::string& msg) {
  engine::Console::Log(msg);
  return msg;
}

std::string VelmoraServices::EncrpytParam(const std::vector<std::string>* paramList) {
  return AccountProtocol::EncrpytParam(paramList);
}

std::string VelmoraServices::MD5Hash(const std::string& text) { return AccountProtocol::MD5Hash(text); }

std::string VelmoraServices::GetDescryptKey() {
  State& s = SetUp();
  return AccountProtocol::UserKey(s.tokenid, s.gameKey);
}

std::string VelmoraServices::DecryptDES(const std::string& text, const std::string& key) {
  return AccountProtocol::DecryptDES(text, key);
}

std::string VelmoraServices::GetGetDecryptDESWithoutToken(const std::string& text) {
  return AccountProtocol::DecryptDES(text, AccountProtocol::KeyWithoutToken(SetUp().gameKey));
}

// A direct caller gets a std::out_of_range as an exception; CommitArchive catches it and answers
// (2, message).
std::string VelmoraServices::GetDecryptDESDecodeMsg(const std::string& text) {
  return AccountProtocol::DecryptDES(text, GetDescryptKey());
}

void VelmoraServices::ResetForTesting(std::string apiUrl, std::string urlRoot) {
  // The fresh state comes first, or it would overwrite the two addresses. SetUp never writes them,
  // so they survive the set-up that follows.
  S() = State{};
  S().apiUrl = std::move(apiUrl);
  S().urlRoot = std::move(urlRoot);
}

const std::string& VelmoraServices::UserIdForTesting() { return S().userid; }
const std::string& VelmoraServices::TokenIdForTesting() { return S().tokenid; }
std::int32_t VelmoraServices::ArchiveVersionForTesting() { return S().archiveVersion; }

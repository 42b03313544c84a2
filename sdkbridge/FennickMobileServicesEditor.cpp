/*
 * Sends backend requests to the HTTP client and turns its answers into the reply text subscribers
 * expect. Each request first makes sure the receiver exists, then passes the client a callback,
 * built by Calls or Raises except for the score upload, which has its own. When the answer
 * arrives, the callback builds the JSON, looks up the receiver recorded at that moment and either
 * calls its reply method or raises its event. No request keeps a record of its own, so overlapping
 * requests of one kind cannot be told apart by their replies.
 */
#include "sdkbridge/FennickMobileServicesEditor.h"

#include <nlohmann/json.hpp>

#include "accountservice/VelmoraServices.h"
#include "engine/core/Console.h"
#include "engine/core/ProcessState.h"
#include "sdkbridge/FennickMobileServicesManger.h"

// Defined here, not in the header: a game module compiled against the header then binds to the
// player's one copy instead of keeping a hidden one of its own.
bool FennickMobileServicesEditor::classReady_ = false;

namespace {

const engine::ProcessState::Holder holder{"FennickMobileServicesEditor", engine::ProcessState::Stage::System,
                                          &FennickMobileServicesEditor::ResetForTests};

using Receiver = FennickMobileServicesManger;

// An indent of -1 puts everything on one line, and the false leaves non-ASCII characters
// unescaped. The replace handler matters because the library's default is to throw on invalid
// UTF-8, which would lose the reply inside the callback.
std::string Compact(const nlohmann::ordered_json& json) {
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The recorded receiver, or nullptr after a warning that the reply named is dropped: an answer
// that outlives the receiver has nobody left to hear it.
Receiver* ReceiverFor(const char* reply) {
  // Looked up for each answer rather than captured with the request, so a receiver destroyed in
  // the meantime is never reached through a stale pointer.
  Receiver* receiver = Receiver::Instance();
  if (receiver == nullptr)
    engine::Console::Warning(
        std::string("FennickMobileServicesEditor: no services receiver is left, the reply ") + reply +
        " is dropped");
  return receiver;
}

// An answer handed to the receiver's reply operation of that name (its line, then its event).
VelmoraServices::Callback Calls(const char* reply, void (Receiver::*operation)(const std::string&)) {
  // Only the pointer in reply is captured, not its characters, so callers must pass a string
  // literal or other text that outlives the request.
  return [reply, operation](int code, const std::string& text) {
    // The text is built before the receiver is looked up, so the console shows the answer even
    // when the reply is then dropped.
    const std::string json = FennickMobileServicesEditor::GETJsonString(code, text);
    if (Receiver* receiver = ReceiverFor(reply)) (receiver->*operation)(json);
  };
}

// An answer raised on the receiver's event directly, without the receiver's line.
VelmoraServices::Callback Raises(const char* reply, Receiver::ReplyEvent Receiver::*event) {
  // Takes a pointer to the event member instead of a method, so whatever the receiver's method of
  // the same reply does, such as logging its name, is skipped.
  return [reply, event](int code, const std::string& text) {
    const std::string json = FennickMobileServicesEditor::GETJsonString(code, text);
    if (Receiver* receiver = ReceiverFor(reply)) (receiver->*event)(json);
  };
}

}  // namespace

std::string FennickMobileServicesEditor::GETJsonString(std::int32_t code, const std::string& data) {
  // For example, 1 becomes 200 and 2 becomes 4000, while 0 or 404 passes through. A client code
  // that is already 200 therefore looks the same as a 1.
  const std::int32_t replyCode = code == 1 ? 200 : code == 2 ? 4000 : code;
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  // The ordered JSON type keeps insertion order, so "code" is written before "data".
  reply["code"] = replyCode;
  // Stored as a string even when it holds JSON itself: code 1 with data {"a":1} gives
  // {"code":200,"data":"{\"a\":1}"}, so a subscriber has to parse data a second time.
  reply["data"] = data;
  std::string text = Compact(reply);
  engine::Console::Log(text);
  return text;
}

void FennickMobileServicesEditor::_configSync(const std::string& appVer, std::int32_t lastVer) {
  // Must come before the client call: the client can refuse at once, and the callback then needs a
  // receiver already in place.
  ClassSetUp();
  VelmoraServices::ServerConfig(Calls("ConfigSync", &Receiver::ConfigSync));
}

void FennickMobileServicesEditor::_channelPayGetAppVersion(std::int32_t channel) {
  ClassSetUp();
  VelmoraServices::GameServerVersion(channel,
                                     Calls("ChannelpayGetAppVersion", &Receiver::ChannelpayGetAppVersion));
}

void FennickMobileServicesEditor::_userLogin(const std::string& id, std::int32_t type,
                                             const std::string& name, const std::string& icon) {
  ClassSetUp();
  VelmoraServices::Login(id, type, name, icon, Calls("UserLogin", &Receiver::UserLogin));
}

void FennickMobileServicesEditor::_userSync(const std::string& archive, std::int32_t archiveVersion) {
  ClassSetUp();
  VelmoraServices::CommitArchive(archive, static_cast<std::int64_t>(archiveVersion),
                                 Calls("UserSync", &Receiver::UserSync));
}

void FennickMobileServicesEditor::_userHeartbeat() {
  ClassSetUp();
  VelmoraServices::_userHeartbeat(Calls("UserHeartbeat", &Receiver::UserHeartbeat));
}

void FennickMobileServicesEditor::_userUploadScore(std::int32_t score, const std::string& info,
                                                   const std::string& rankingid) {
  ClassSetUp();
  // The score reply carries the outcome as a JSON boolean, and only the receiver logs it.
  VelmoraServices::UploadScore(rankingid, score, info, [](bool uploaded) {
    // Built by hand because GETJsonString would turn data into a string; here subscribers get the
    // bare true or false.
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["code"] = uploaded ? 200 : 4000;
    reply["data"] = uploaded;
    if (Receiver* receiver = ReceiverFor("UserUploadScore")) receiver->UserUploadScore(Compact(reply));
  });
}

void FennickMobileServicesEditor::_userGetUserRank(const std::string& rankingid) {
  ClassSetUp();
  VelmoraServices::_userGetUserRank(rankingid,
                                    Raises("UserGetUserRank", &Receiver::UserGetUserRankResponsesEvent));
}

void FennickMobileServicesEditor::_getActivitiesWithChannel(const std::string& channel,
                                                            const std::string& language) {
  ClassSetUp();
  VelmoraServices::ActivityBy(channel, language,
                              Raises("GetActivitiesWithChannel", &Receiver::GetActivitiesWithChannelkEvent));
}

void FennickMobileServicesEditor::_getGameAnoncementsWithChannel(const std::string& channel,
                                                                 const std::string& version,
                                                                 const std::string& language) {
  ClassSetUp();
  VelmoraServices::AnnouncementBy(
      channel, version, language,
      Raises("GameAnoncementsWithChannel", &Receiver::GameAnoncementsWithChannelEvent));
}

void FennickMobileServicesEditor::_FeedBackSubmit(const std::string& msg, const std::string& connect,
                                                  const std::string& docInfo) {
  ClassSetUp();
  VelmoraServices::Feedback(msg, connect, "", "", "", "",
                            Raises("feedBackSubmitComplected", &Receiver::MfeedBackSubmitEvent));
}

/*
 * Receives the backend's replies by name and passes each one on to its event. OnCreated records
 * the instance that Instance() returns and exposes a handler under every message name, so an
 * incoming message ends up in the method of that reply. Those methods raise the event
 * synchronously, some after writing a console line, and subscribers run before the method returns.
 * The events belong to the object, so subscriptions last only as long as the receiver does.
 */
#include "sdkbridge/FennickMobileServicesManger.h"

#include <utility>

#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"

// Defined here, not in the header: a game module compiled against the header then binds to the
// player's one copy instead of keeping a hidden one of its own.
engine::Ref<FennickMobileServicesManger> FennickMobileServicesManger::instance_;

namespace {
const engine::ProcessState::Holder holder{"FennickMobileServicesManger", engine::ProcessState::Stage::System,
                                          &FennickMobileServicesManger::ResetForTests};
}  // namespace

void FennickMobileServicesManger::OnCreated() {
  // A second receiver created while one is recorded does not replace it, yet it still exposes its
  // own handlers. Messages sent to its object raise its own events, which subscribers who came
  // through Instance() do not hear.
  if (instance_.IsNull()) instance_ = this;
  if (GetTransform().Parent() == nullptr) engine::KeepAcrossSceneLoads(&GetObject());

  using Handler = void (FennickMobileServicesManger::*)(const std::string&);
  // The strings are the message names senders use and must match them exactly, odd spellings
  // included; renaming a method is harmless, but changing its string cuts off that reply.
  static const std::pair<const char*, Handler> kReplies[] = {
      {"LoginStatus", &FennickMobileServicesManger::LoginStatus},
      {"ChannelpayGetAppVersion", &FennickMobileServicesManger::ChannelpayGetAppVersion},
      {"ConfigSync", &FennickMobileServicesManger::ConfigSync},
      {"UserLogin", &FennickMobileServicesManger::UserLogin},
      {"UserSync", &FennickMobileServicesManger::UserSync},
      {"UserHeartbeat", &FennickMobileServicesManger::UserHeartbeat},
      {"UserUploadScore", &FennickMobileServicesManger::UserUploadScore},
      {"UserGetUserRank", &FennickMobileServicesManger::UserGetUserRank},
      {"GetActivitiesWithChannel", &FennickMobileServicesManger::GetActivitiesWithChannel},
      {"GameAnoncementsWithChannel", &FennickMobileServicesManger::GameAnoncementsWithChannel},
      {"feedBackSubmitComplected", &FennickMobileServicesManger::feedBackSubmitComplected},
      {"GamekeyinfoUpload", &FennickMobileServicesManger::GamekeyinfoUpload},
      {"Serverinfo", &FennickMobileServicesManger::Serverinfo},
  };
  // The init-capture copies the member pointer, since C++17 lambdas cannot capture a structured
  // binding by name. The closure also holds a raw this, so it must not be called after the
  // receiver is gone.
  for (const auto& [name, handler] : kReplies)
    ExposeMethod(name,
                 Method([this, handler = handler](const std::string& text) { (this->*handler)(text); }));
}

void FennickMobileServicesManger::LoginStatus(const std::string& code) {
  engine::Console::Log("LoginStatus");
  LoginStatusEvent(code);
}
void FennickMobileServicesManger::ChannelpayGetAppVersion(const std::string& data) {
  engine::Console::Log("ChannelpayGetAppVersion");
  ChannelpayGetAppVersionResponsesEvent(data);
}
void FennickMobileServicesManger::ConfigSync(const std::string& data) {
  engine::Console::Log("ConfigSync");
  ConfigSyncResponsesEvent(data);
}
void FennickMobileServicesManger::UserLogin(const std::string& data) {
  engine::Console::Log("UserLogin");
  UserLoginResponsesEvent(data);
}
void FennickMobileServicesManger::UserSync(const std::string& data) {
  engine::Console::Log("userSync");
  UserSyncResponsesEvent(data);
}
void FennickMobileServicesManger::UserHeartbeat(const std::string& data) {
  engine::Console::Log("UserHeartbeat");
  UserHeartbeatResponsesEvent(data);
}
void FennickMobileServicesManger::UserUploadScore(const std::string& data) {
  engine::Console::Log("UserUploadScore");
  UserUploadScoreResponsesEvent(data);
}
// The editor implementation raises this event directly, so code added here would run for replies
// sent by message but not in editor builds.
void FennickMobileServicesManger::UserGetUserRank(const std::string& data) {
  engine::Console::Log("UserGetUserRank");
  UserGetUserRankResponsesEvent(data);
}

// Editor builds bypass this method and the next two in the same way, raising their events
// directly.
void FennickMobileServicesManger::GetActivitiesWithChannel(const std::string& data) {
  GetActivitiesWithChannelkEvent(data);
}
void FennickMobileServicesManger::GameAnoncementsWithChannel(const std::string& data) {
  GameAnoncementsWithChannelEvent(data);
}
void FennickMobileServicesManger::feedBackSubmitComplected(const std::string& json) {
  MfeedBackSubmitEvent(json);
}
void FennickMobileServicesManger::GamekeyinfoUpload(const std::string& json) { GamekeyinfoUploadEvent(json); }
void FennickMobileServicesManger::Serverinfo(const std::string& json) { ServerinfoEvent(json); }

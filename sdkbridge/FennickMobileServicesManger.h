#pragma once
// The receiver of the backend services' replies to the persistent object "FennickMobileServices":
// each reply message is re-raised, with its text unchanged, as a public event for the game
// modules, who subscribe through Instance().
//
//   FennickMobileServicesManger::Instance()->ConfigSyncResponsesEvent += [](const std::string& r) { ... };
//
// Replies arrive through engine::MessageQueue (from the Java side) or as direct calls (from the
// editor implementation of the services). The receiver never reads a reply: failures reach the
// same event as successes. Some replies are logged first (see each method); with no subscriber a
// reply is dropped after its line. A subscriber that throws ends the handling of that reply.
//
// Main thread only, apart from subscribing and unsubscribing, which are safe from any thread.
#include <string>

#include "Utility/Event.h"
#include "engine/core/Component.h"
#include "engine/core/Entity.h"

class FennickMobileServicesManger : public engine::Component {
 public:
  using ReplyEvent = Wrenfel::Event<const std::string&>;

  // The recorded live services receiver, or nullptr.
  static FennickMobileServicesManger* Instance() { return instance_.Get(); }

  // --- Events, in declaration order --------------------------------------------------------------
  ReplyEvent ServerinfoEvent;
  ReplyEvent GetActivitiesWithChannelkEvent;
  ReplyEvent GameAnoncementsWithChannelEvent;
  ReplyEvent MfeedBackSubmitEvent;
  ReplyEvent UserGetUserRankResponsesEvent;
  ReplyEvent UserUploadScoreResponsesEvent;
  ReplyEvent UserHeartbeatResponsesEvent;
  ReplyEvent UserSyncResponsesEvent;
  ReplyEvent UserLoginResponsesEvent;
  ReplyEvent ChannelpayGetAppVersionResponsesEvent;
  ReplyEvent LoginStatusEvent;
  ReplyEvent ConfigSyncResponsesEvent;
  ReplyEvent GamekeyinfoUploadEvent;

  // --- Replies that log their name first -------------------------------------------------------
  void LoginStatus(const std::string& code);
  void ChannelpayGetAppVersion(const std::string& data);
  void ConfigSync(const std::string& data);
  void UserLogin(const std::string& data);
  // Logs "userSync", with a lower-case u.
  void UserSync(const std::string& data);
  void UserHeartbeat(const std::string& data);
  void UserUploadScore(const std::string& data);
  void UserGetUserRank(const std::string& data);

  // --- Replies raised without a line -----------------------------------------------------------
  void GetActivitiesWithChannel(const std::string& data);
  void GameAnoncementsWithChannel(const std::string& data);
  void feedBackSubmitComplected(const std::string& json);
  void GamekeyinfoUpload(const std::string& json);
  void Serverinfo(const std::string& json);

  // For tests only: forgets the recorded receiver.
  static void ResetForTests() { instance_.Reset(); }

 protected:
  // Records the first live receiver, keeps a root object across scene loads and exposes every
  // reply by name.
  void OnCreated() override;

 private:
  static engine::Ref<FennickMobileServicesManger> instance_;
};

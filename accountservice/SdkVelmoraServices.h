#pragma once
// Sdk::VelmoraServices, the account service client of the game SDK facade (SdkFuc): it signs the
// player in under an id the game supplies, keeps the user id and token id the service returns,
// attaches extra data to the player's feedback and opens the feedback page. One plain object for
// the process (Instance); its requests run as frame-stepped tasks on the host component that
// Init hands over (the facade's component on "SDK"). Requests follow AccountProtocol with the
// facade's forms: UTF-8 body, the 64-bit timestamp with the fraction dropped, and the error line
// "PostJson:Url={0},data={1}" after a failed request.
//
// Callbacks get (1, payload) on success and (2, message) on failure; a sign-in success whose
// "data" lacks "tokenid" or "userid" keeps the earlier ids and answers (2, "登录回复缺少tokenid或userid").
// A request while no live host is held (before Init, or after the host's object was destroyed)
// throws std::logic_error and sends nothing. The game key is never logged.
// Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accountservice/AccountRequest.h"
#include "engine/core/Component.h"
#include "engine/core/Entity.h"

namespace Sdk {

// A dictionary from text to text in the caller's order; nullopt is an unset value.
using FeedbackLabel = std::vector<std::pair<std::string, std::optional<std::string>>>;

class VelmoraServices {
 public:
  using Callback = std::function<void(int code, const std::string& text)>;

  static VelmoraServices& Instance();

  // Keeps the host and the two settings, unless a host whose object still lives is held already;
  // with apiBase, that base address replaces the build's (a setting of the run).
  void Init(engine::Component* behaviour, const std::string& gameId, const std::string& gameKey,
            const std::optional<std::string>& apiBase = std::nullopt);
  // Whether a live, active host is held.
  bool HasHost() const;

  // Sign-in: (1, the user id) on success.
  void Login(const std::string& id, std::int32_t type, const std::string& name, const std::string& icon,
             Callback action);
  // Extra data for the player's feedback: (1, the reply body) on success.
  void FeedbackAddExtraData(const std::string& contact, Callback action);
  // Sends the dictionary as feedback extra data (its outcome is only logged) and opens the
  // feedback page: on Android in the game SDK's web view, elsewhere in the system browser.
  void ShowFeedbackHtml(const std::optional<FeedbackLabel>& lable);

  // The protocol's routines, for the game modules.
  std::string EncrpytParam(const std::vector<std::string>* paramList) const;
  std::string GetDescryptKey() const;
  std::string GetGetDecryptDESWithoutToken(const std::string& text) const;
  std::string GetDecryptDESDecodeMsg(const std::string& text) const;
  static std::string MD5Hash(const std::string& text);
  static std::string DecryptDES(const std::string& text, const std::string& key);

  // The feedback dictionary as compact JSON: keys and values as strings (null for an unset
  // value), "null" without a dictionary; in strings \" \\ \b \f \n \r \t, and every other
  // character outside U+0020..U+007E as \u with four lower-case hex digits (UTF-16 units).
  static std::string FeedbackJson(const std::optional<FeedbackLabel>& lable);
  // The feedback page of the signed-in user, with the values as they are.
  std::string FeedbackPageUrl(const std::string& language) const;

  // --- Tests only: forgets the settings, the host and the ids, with this base address.
  static void ResetForTesting(std::string apiUrl);
  const std::string& UserIdForTesting() const { return userid; }
  const std::string& TokenIdForTesting() const { return tokenid; }

 private:
  VelmoraServices();
  void PostJson(const std::string& path, AccountRequest request, Callback completion);

  std::string apiUrl;
  std::optional<std::string> gameId;
  std::optional<std::string> gameKey;
  std::string userid;
  std::string tokenid;
  engine::Ref<engine::Component> _holder;
};

}  // namespace Sdk

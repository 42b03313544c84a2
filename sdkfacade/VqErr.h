#pragma once
// The records that the game SDK's Java side and the game modules exchange as JSON: one object of
// string members under the fields' own names, the base record's member first. Reading fills the
// string members present in the text and leaves the others empty.
#include <optional>
#include <string>
#include <string_view>

namespace Sdk {

// The game-centre calls, by number; nothing in the system reads them.
enum class EGameCall { Init = 0, Login = 1, Logout = 3, CallCustom = 4 };

class VqErr {
 public:
  virtual ~VqErr() = default;
  std::string errMsg;

  // The JSON form of the record's actual type.
  virtual std::string ToJson() const;
  // The same text as ToJson.
  std::string ToString() const { return ToJson(); }

  // nullopt when the text is not a JSON object.
  static std::optional<VqErr> FromJson(std::string_view text);
};

// The user record of a sign-in; vqUid is the user's identifier at the maker's account service.
class VqUserInfo : public VqErr {
 public:
  std::string userId;
  std::string userName;
  std::string vqUid;
  std::string token;

  std::string ToJson() const override;
  static std::optional<VqUserInfo> FromJson(std::string_view text);
};

}  // namespace Sdk

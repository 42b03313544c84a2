#pragma once
// The demo game's SDK step, run before the data packages are brought up to date:
//   SignIn              the game SDK facade starts (SdkFuc::Init), its game centre reports ready,
//                       the player signs in there (SdkFuc::SignIn) and then at the account service
//                       under the game centre's user id (SdkFuc::VqLogin);
//   ShowRewardedVideo   a rewarded video through the SDK bridge (FennickMobile): load, readiness,
//                       show, reward, close.
// Each answer heard is printed as a line. Each routine gives nullopt when it went through, else
// the reason it did not; an SDK that does not answer within kAnswerSeconds counts as a failure.
// Errors the bridge throws (no settings asset, a failing Java call) reach the caller.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Task.h"

namespace demo {

using PrintLine = std::function<void(const std::string& line)>;

inline constexpr double kAnswerSeconds = 60;

engine::Task<std::optional<std::string>> SignIn(PrintLine print);
engine::Task<std::optional<std::string>> ShowRewardedVideo(PrintLine print);

}  // namespace demo

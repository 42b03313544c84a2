#pragma once
// The system language of the machine the player runs on, from its locale environment, as a phone
// reports the language its user chose.
#include <optional>
#include <string_view>

#include "engine/core/Language.h"

namespace player {

// The language of a POSIX locale name ("de_DE.UTF-8", "zh_TW", "pt"): its language part matched
// against the engine languages' locale codes. Chinese: Taiwan, Hong Kong, Macau and the script
// "Hant" give Traditional Chinese, everything else plain Chinese. Unknown for a language the
// engine does not know; nothing for "C", "POSIX" and the empty name, which name no language.
std::optional<engine::Language> LanguageOfLocaleName(std::string_view name);

// LanguageOfLocaleName of the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
std::optional<engine::Language> SystemLanguageFromEnvironment();

}  // namespace player

#include "Locale/LocaleCode.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace Wrenfel::Locale {

namespace {
// Indexed by the engine's system-language value.
constexpr std::array<std::string_view, 42> kCodes = {
    "af", "ar", "eu", "be", "bg", "ca", "zh-CN", "cs", "da", "nl", "en", "et", "fo",      "fi",
    "fr", "de", "el", "he", "hu", "is", "id",    "it", "ja", "ko", "lv", "lt", "no",      "pl",
    "pt", "ro", "ru", "hr", "sk", "sl", "es",    "sv", "th", "tr", "uk", "vi", "zh-hans", "zh-hant"};
}  // namespace

std::string LocaleCode::GetCode(engine::Language language) {
  // One unsigned bound test also rejects negative values.
  const auto index = static_cast<std::uint32_t>(static_cast<std::int32_t>(language));
  if (index >= kCodes.size()) return {};
  return std::string(kCodes[index]);
}

}  // namespace Wrenfel::Locale

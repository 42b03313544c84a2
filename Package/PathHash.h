#pragma once
// The hashing behind PackageConfig, with the salt given: the content build tool names its
// packages with it, without touching the process-wide settings.
#include <string>
#include <string_view>

namespace Wrenfel::Package::detail {

// PackageConfig::HashPath with this salt (an empty salt returns the path unchanged).
std::string HashPath(std::string_view path, std::string_view salt, bool split);

// The salt of an application version: the MD5 of the salt prefix followed by the version, as
// 32 lower-case hex digits.
std::string MakeHashSalt(std::string_view saltPrefix, std::string_view appVersion);

}  // namespace Wrenfel::Package::detail

#pragma once
// SHA-256 digests of catalogs and bundles, written as 64 lower-case hexadecimal digits.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/Outcome.h"

namespace engine {

std::string Sha256Hex(std::string_view bytes);

// Streams the file, so a large bundle is never held twice just to be checked.
Outcome<std::string> Sha256HexOfFile(const std::filesystem::path& path);

// True for exactly 64 lower-case hexadecimal digits.
bool IsSha256Hex(std::string_view text);

std::string ToHex(std::string_view bytes);
// Accepts upper and lower case; fails on odd length or a non-hex digit.
Outcome<std::string> FromHex(std::string_view hex);

}  // namespace engine

#pragma once
// Bytes as hexadecimal text, two digits per byte in order, and back.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::crypto {

std::string HexLower(std::span<const uint8_t> bytes);
std::string HexLower(std::string_view bytes);
std::string HexUpper(std::span<const uint8_t> bytes);
std::string HexUpper(std::string_view bytes);

// Writes the 2 * bytes.size() lower-case digits to out, which has room for them (no allocation:
// for the hot paths that build a name around a digest).
void HexLowerInto(std::span<const uint8_t> bytes, char* out);

// Digits of either case; unset for an odd length or a character that is not a digit.
std::optional<std::vector<uint8_t>> FromHex(std::string_view hex);

}  // namespace engine::crypto

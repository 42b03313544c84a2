#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillet {

// Decodes UTF-8 bytes into UTF-8 text, replacing every maximal invalid subsequence (stray
// continuation bytes, truncated sequences, overlong forms, surrogates, values past U+10FFFF) with
// U+FFFD. A leading byte-order mark is kept as an ordinary character.
std::string DecodeUtf8(std::span<const uint8_t> bytes);

}  // namespace quillet

#pragma once
// Turning the bytes of a data file into text (always held as UTF-8 in the store's results).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Wrenfel::Package {

enum class TextEncoding { UTF8, UTF16LE, UTF16BE, Latin1 };

// Decodes all the bytes; a byte-order mark at the start stays as the character U+FEFF. Bytes
// that are not valid in the encoding become U+FFFD, one for each maximal ill-formed sequence
// (a lone surrogate, a dangling byte at the end of UTF-16, a broken UTF-8 sequence), so the
// result is always valid UTF-8.
std::string DecodeText(std::span<const uint8_t> bytes, TextEncoding encoding);

// The lines of a text: a line ends at "\n", "\r" or "\r\n", which is not part of it; text after
// the last line break is the last line; an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace Wrenfel::Package

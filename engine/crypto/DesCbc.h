#pragma once
// DES in CBC mode with PKCS#7 padding, and the standard Base64 text form its cipher bytes travel
// in. DES lives in OpenSSL 3's legacy provider; it is loaded into a library context of its own,
// once, so the rest of the process keeps OpenSSL's default providers untouched.
// Thread-safe.
#include <string>
#include <string_view>

#include "engine/core/Outcome.h"

namespace engine {

// key and iv must be exactly 8 bytes each. Fails with a description when they are not, when the
// legacy provider cannot be loaded, or (decryption) when the padding is wrong.
Outcome<std::string> DesCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv);
Outcome<std::string> DesCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv);

// Standard alphabet with "=" padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Strict: only the standard alphabet, a length that is a multiple of 4, padding only at the end.
Outcome<std::string> Base64Decode(std::string_view text);

}  // namespace engine

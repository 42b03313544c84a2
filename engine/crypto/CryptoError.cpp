/*
 * Empties the calling thread's OpenSSL error queue into one exception text, oldest reason first,
 * with ": " before the first and "; " between the rest.
 */
#include "engine/crypto/CryptoError.h"

#include <openssl/err.h>

namespace engine::crypto {

void FailCrypto(std::string_view what) {
  std::string text = std::string(what) + " failed";
  const char* separator = ": ";
  while (unsigned long code = ERR_get_error()) {
    char reason[256] = {};
    ERR_error_string_n(code, reason, sizeof reason);
    text.append(separator).append(reason);
    separator = "; ";
  }
  throw CryptoError(text);
}

}  // namespace engine::crypto

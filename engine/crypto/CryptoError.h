#pragma once
// The one error of the crypto helpers: every failed OpenSSL call ends in it, with the operation
// and OpenSSL's own reason in the text ("SHA-256 digest update failed: ...").
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine::crypto {

class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws CryptoError naming the operation, with the reasons OpenSSL queued on this thread (which
// it then forgets).
[[noreturn]] void FailCrypto(std::string_view what);

// An OpenSSL return code: 1 is success, anything else fails as FailCrypto(what).
inline void Check(int returnCode, std::string_view what) {
  if (returnCode != 1) FailCrypto(what);
}

// A pointer OpenSSL made: null fails as FailCrypto(what).
template <typename T>
T* CheckMade(T* made, std::string_view what) {
  if (made == nullptr) FailCrypto(what);
  return made;
}

}  // namespace engine::crypto

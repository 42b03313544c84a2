/*
 * Forwards MD5 and hex work to the engine's crypto functions and holds no state of its own. The
 * digest kind is fixed here, for memory and files alike.
 */
#include "Utility/Hash.h"

#include "engine/crypto/Digest.h"
#include "engine/crypto/Hex.h"

namespace Wrenfel {

using engine::crypto::DigestKind;

std::string Hash::MD5Sum(std::span<const uint8_t> buffer) {
  return engine::crypto::DigestHex(DigestKind::Md5, buffer);
}

std::string Hash::MD5Sum(std::string_view bytes) { return engine::crypto::DigestHex(DigestKind::Md5, bytes); }

std::string Hash::HexEncode(std::span<const uint8_t> bytes) { return engine::crypto::HexLower(bytes); }

std::string Hash::FileMD5(const std::string& filePath) {
  return engine::crypto::DigestHexOfFile(DigestKind::Md5, filePath);
}

}  // namespace Wrenfel

#pragma once
// MD5 digests as lower-case hexadecimal text, two digits per byte (the package store's salt,
// manifest digests and package checks).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Wrenfel {

struct Hash {
  // 32 lower-case hex digits.
  static std::string MD5Sum(std::span<const uint8_t> buffer);
  static std::string MD5Sum(std::string_view bytes);

  // Two lower-case hex digits per byte, in order; nothing for no bytes.
  static std::string HexEncode(std::span<const uint8_t> bytes);

  // The digest of the file's whole content, read in one pass. A missing or unreadable file
  // throws std::filesystem::filesystem_error.
  static std::string FileMD5(const std::string& filePath);
};

}  // namespace Wrenfel

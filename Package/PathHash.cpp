/*
 * Turns a package path into a SHA-1 name that depends on a salt, and builds such a salt as MD5
 * text. The salt follows the path in one buffer, so equal names need equal salts. An empty salt
 * skips hashing, separators included.
 */
#include "Package/PathHash.h"

#include <algorithm>
#include <cstring>

#include "Utility/Hash.h"
#include "engine/crypto/Digest.h"
#include "engine/crypto/Hex.h"

namespace Wrenfel::Package::detail {

std::string HashPath(std::string_view path, std::string_view salt, bool split) {
  if (salt.empty()) return std::string(path);

  // Path (back-slashes made "/") and salt side by side, in one digest update; on the stack for
  // every path of a sane length.
  char local[256];
  std::string large;
  const size_t size = path.size() + salt.size();
  char* text = local;
  // A total of exactly 256 bytes still fits the stack buffer.
  if (size > sizeof local) {
    large.resize(size);
    text = large.data();
  }
  std::memcpy(text, path.data(), path.size());
  // Runs before the salt is appended, so only the path is changed: "a\b" and "a/b" get the same
  // name.
  if (std::memchr(text, '\\', path.size())) std::replace(text, text + path.size(), '\\', '/');
  std::memcpy(text + path.size(), salt.data(), salt.size());
  uint8_t digest[20];
  engine::crypto::DigestInto(engine::crypto::DigestKind::Sha1,
                             std::span(reinterpret_cast<const uint8_t*>(text), size), digest);

  char hex[40];
  engine::crypto::HexLowerInto(digest, hex);
  if (!split) return std::string(hex, sizeof hex);
  std::string out;  // h0 "/" h1 h2 "/" h3 ...
  // 40 digits and two slashes: 1 + 1 + 2 + 1 + 37 = 42.
  out.reserve(42);
  out.push_back(hex[0]);
  out.push_back('/');
  out.append(hex + 1, 2);
  out.push_back('/');
  out.append(hex + 3, sizeof hex - 3);
  return out;
}

std::string MakeHashSalt(std::string_view saltPrefix, std::string_view appVersion) {
  std::string text;
  text.reserve(saltPrefix.size() + appVersion.size());
  text.append(saltPrefix).append(appVersion);
  return Hash::MD5Sum(text);
}

}  // namespace Wrenfel::Package::detail

/*
 * Computes SHA-256 digests of memory and files and converts between bytes and hexadecimal text.
 * Hashing and digit conversion are left to the crypto helpers; this layer adds error messages and
 * a strict format check.
 */
#include "engine/catalog/Digest.h"

#include <fstream>
#include <vector>

#include "engine/crypto/Digest.h"
#include "engine/crypto/Hex.h"

namespace engine {

std::string ToHex(std::string_view bytes) { return crypto::HexLower(bytes); }

Outcome<std::string> FromHex(std::string_view hex) {
  // Tested first so that an odd length gets its own message instead of being reported as a bad
  // digit.
  if (hex.size() % 2 != 0) return Outcome<std::string>::Fail("hex text has an odd number of digits");
  std::optional<std::vector<uint8_t>> bytes = crypto::FromHex(hex);
  if (!bytes) return Outcome<std::string>::Fail("hex text holds a non-hex digit");
  return Outcome<std::string>::Ok(std::string(bytes->begin(), bytes->end()));
}

bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  // Upper case is refused here although FromHex accepts it, so a digest has a single spelling.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string Sha256Hex(std::string_view bytes) { return crypto::DigestHex(crypto::DigestKind::Sha256, bytes); }

Outcome<std::string> Sha256HexOfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Outcome<std::string>::Fail("cannot open " + path.string());
  crypto::Digester digester(crypto::DigestKind::Sha256);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually falls short and ends the loop, yet its bytes still count: a 70000-byte
    // file is hashed as 65536 and then 4464.
    digester.Update(buffer.data(), static_cast<size_t>(in.gcount()));
  }
  // Reaching the end sets the fail bit too, so only the bad bit tells a real read error from a
  // normal finish.
  if (in.bad()) return Outcome<std::string>::Fail("cannot read " + path.string());
  return Outcome<std::string>::Ok(digester.FinishHex());
}

}  // namespace engine

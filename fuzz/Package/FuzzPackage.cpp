// Arbitrary bytes as a package file: decipher, open as a zip archive, read every entry, and look
// one name up. The first byte picks which of the 16 package names (and so which key) the rest
// is deciphered with, so every package the content build writes is a seed. With bit 0x10 set the
// rest is a plain archive that is enciphered first: mutations that insert or remove bytes then
// act on the zip structure instead of shifting the keystream under it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Package/PackageArchive.h"
#include "Package/PackageError.h"
#include "Package/PackageFile.h"
#include "Package/PathHash.h"

namespace {

// The seeds are packed with this prefix and app version (see make_corpus.py).
constexpr const char* kSaltPrefix = "FuzzSeed1";
constexpr const char* kAppVersion = "1.0.0";

struct Keys {
  Keys() {
    salt = Wrenfel::Package::detail::MakeHashSalt(kSaltPrefix, kAppVersion);
    for (int d = 0; d < 16; ++d) {
      names[d] = Wrenfel::Package::detail::HashPath(std::string(1, "0123456789abcdef"[d]), salt, false);
      keys[d] = Wrenfel::Package::detail::HashPath(names[d], salt, true);
    }
  }
  std::string salt;
  std::string names[16];
  std::string keys[16];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Keys keys;
  if (size == 0) return 0;
  const int digit = data[0] % 16;
  const bool plain = data[0] & 0x10;
  ++data;
  --size;

  auto bytes = Wrenfel::Package::AllocatePackageBuffer(size);
  std::memcpy(bytes.get(), data, size);
  const std::string& key = keys.keys[digit];
  const std::span<const uint8_t> keyBytes(reinterpret_cast<const uint8_t*>(key.data()), key.size());
  if (plain) Wrenfel::Package::DecipherPackage(std::span<uint8_t>(bytes.get(), size), keyBytes);
  Wrenfel::Package::DecipherPackage(std::span<uint8_t>(bytes.get(), size), keyBytes);
  try {
    Wrenfel::Package::PackageArchive archive(keys.names[digit], std::move(bytes), size);
    for (size_t i = 0; i < archive.EntryCount(); ++i) {
      try {
        archive.ReadAt(i);
      } catch (const Wrenfel::Package::PackageError&) {
      }
    }
    try {
      archive.Read("00/0000000000000000000000000000000000000");
    } catch (const Wrenfel::Package::PackageError&) {
    }
  } catch (const Wrenfel::Package::PackageError&) {
  }
  return 0;
}

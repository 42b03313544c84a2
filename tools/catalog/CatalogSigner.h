#pragma once
// Ed25519 keys and signatures for the content build. The private key is an input of the build
// (a PEM file the build machine keeps); it is never written into the content or printed.
#include <string>
#include <string_view>

#include "engine/core/Outcome.h"

namespace catalogtool {

struct KeyPair {
  std::string privatePem;  // PKCS#8
  std::string publicPem;   // SubjectPublicKeyInfo, the form the player's setting takes
};

engine::Outcome<KeyPair> GenerateKeyPair();

// The detached signature text of a catalog file: 128 hexadecimal digits and a line break.
engine::Outcome<std::string> SignCatalog(std::string_view privateKeyPem, std::string_view catalogBytes);

}  // namespace catalogtool

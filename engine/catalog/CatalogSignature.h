#pragma once
// The detached signature of a catalog file: Ed25519 over the file's exact bytes, stored beside it
// as 128 hexadecimal digits (a trailing line break is allowed). The content build signs with its
// private key; the player holds only the public key (PEM, SubjectPublicKeyInfo) and refuses any
// catalog whose signature does not verify, so nothing reaches the player that the build did not
// sign: bundle digests in the catalog then vouch for every bundle and the code inside it.
#include <string>
#include <string_view>

#include "engine/core/Outcome.h"

namespace engine {

// Fails with a text naming the reason: no key, an unreadable key, a malformed or a wrong signature.
Outcome<void> VerifyCatalogSignature(std::string_view publicKeyPem, std::string_view catalogBytes,
                                     std::string_view signatureText);

}  // namespace engine

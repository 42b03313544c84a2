/*
 * Checks that a catalog signature is accepted for the exact bytes and key it was made with and
 * refused otherwise. The tests sign a small text with the shared test key pair, hand text, public
 * key and hex signature to the verifier, then spoil one input at a time and look for part of the
 * expected error. Signing must also fail when it is not given a private key.
 */
#include <gtest/gtest.h>

#include "engine/catalog/CatalogSignature.h"
#include "tests/engine/catalog/TestContent.h"
#include "tools/catalog/CatalogSigner.h"

namespace engine {
namespace {

const std::string kCatalog = "{\"format\":\"wrenfel-catalog\"}\n";

TEST(CatalogSignature, ASignatureOfTheBuildKeyVerifies) {
  const auto& keys = catalogtest::TestKeys();
  auto sig = catalogtool::SignCatalog(keys.privatePem, kCatalog);
  ASSERT_TRUE(sig) << sig.Error();
  EXPECT_EQ(sig.Value().size(), 129u);  // 128 hex digits and a line break
  EXPECT_TRUE(VerifyCatalogSignature(keys.publicPem, kCatalog, sig.Value()));
}

TEST(CatalogSignature, RefusesChangedBytesOtherKeysAndMalformedInput) {
  const auto& keys = catalogtest::TestKeys();
  auto sig = catalogtool::SignCatalog(keys.privatePem, kCatalog).Value();
  auto other = catalogtool::GenerateKeyPair().Value();

  std::string changed = kCatalog;
  // Turns the o of "format" into an n, so the length stays the same and one bit differs from what
  // was signed.
  changed[3] ^= 1;
  std::string flipped = sig;
  // The replacement must be a different hex digit; any other character would end in the malformed
  // error and never test the mismatch.
  flipped[0] = flipped[0] == '0' ? '1' : '0';

  struct Case {
    const char* what;
    std::string key, bytes, signature, error;
  };
  const Case cases[] = {
      {"changed catalog", keys.publicPem, changed, sig, "does not match"},
      {"changed signature", keys.publicPem, kCatalog, flipped, "does not match"},
      {"other key", other.publicPem, kCatalog, sig, "does not match"},
      {"no key", "", kCatalog, sig, "no catalog public key"},
      {"not a key", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", kCatalog, sig,
       "not a readable"},
      {"private key given as public", keys.privatePem, kCatalog, sig, "not a readable"},
      {"short signature", keys.publicPem, kCatalog, sig.substr(0, 100), "malformed"},
      {"non-hex signature", keys.publicPem, kCatalog, std::string(128, 'z'), "malformed"},
      {"empty signature", keys.publicPem, kCatalog, "", "malformed"},
  };
  for (const auto& c : cases) {
    auto r = VerifyCatalogSignature(c.key, c.bytes, c.signature);
    // Ends the test at the first case that wrongly verifies, since the next line needs a failed
    // result to read its error from.
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.Error().find(c.error), std::string::npos) << c.what << ": " << r.Error();
  }
}

TEST(CatalogSignature, SigningRefusesAKeyThatIsNotAnEd25519PrivateKey) {
  EXPECT_FALSE(catalogtool::SignCatalog("", kCatalog));
  // This is well-formed PEM from the same pair, so the refusal is about the missing private half
  // and not about unreadable text.
  EXPECT_FALSE(catalogtool::SignCatalog(catalogtest::TestKeys().publicPem, kCatalog));
}

}  // namespace
}  // namespace engine

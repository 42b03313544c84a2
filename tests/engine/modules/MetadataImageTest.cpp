// Metadata images: the format round trip and every refusal with its result code.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/catalog/Digest.h"
#include "engine/core/TestSupport.h"
#include "engine/modules/MetadataImage.h"
#include "engine/modules/ModuleLoader.h"

namespace {

using engine::modules::LoadMetadataImage;
using engine::modules::MetadataImage;
using engine::modules::Mode;
using engine::modules::ResultCode;
using engine::modules::ResultCodeName;

// Writes metadata images, damages them byte by byte and checks the result code that loading gives.
// As the damaged bytes show, an image begins with a magic, version, kind and reserved byte, then a
// length-prefixed name, a four-byte entry count and the entries, and ends with a SHA-256 digest of
// all before it. Unsealed takes the digest off and Seal puts a fitting one on, so that a damaged
// body gets past the digest check to the check under test. Loaded images are kept by module name,
// and a refused one must leave nothing behind.
class MetadataImageTest : public engine::testing::EngineTest {
 protected:
  static MetadataImage Image(std::string name, Mode kind = Mode::Superset) {
    // The entries are the same for every name, so a test can compare an image it read with those
    // of any other Image.
    return MetadataImage{std::move(name), kind, {"List<int>", "Dictionary<string,long>"}};
  }
  // Replaces the digest at the end with the right one for the bytes before it.
  static std::string Seal(std::string body) {
    // The hex text has 64 digits; decoded it gives the 32 raw bytes that the format stores.
    return body + engine::FromHex(engine::Sha256Hex(body)).Value();
  }
  static std::string Unsealed(const MetadataImage& image) {
    std::string bytes = engine::modules::WriteMetadataImage(image);
    // Drops exactly the 32 digest bytes, which leaves a body that can be edited and given to Seal.
    return bytes.substr(0, bytes.size() - 32);
  }
};

TEST_F(MetadataImageTest, AnImageReadsBackAndLoadsOncePerModule) {
  std::string bytes = engine::modules::WriteMetadataImage(Image("Wrenfel.Core"));
  EXPECT_EQ(bytes.substr(0, 4), "WMIM");
  auto read =
      engine::modules::ReadMetadataImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_EQ(read.code, ResultCode::Ok);
  EXPECT_EQ(read.image.moduleName, "Wrenfel.Core");
  EXPECT_EQ(read.image.kind, Mode::Superset);
  EXPECT_EQ(read.image.entries, Image("x").entries);

  // Reading an image does not register it; only LoadMetadataImage does.
  EXPECT_EQ(engine::modules::FindMetadataImage("Wrenfel.Core"), nullptr);
  EXPECT_EQ(LoadMetadataImage(bytes, Mode::Superset), ResultCode::Ok);
  ASSERT_NE(engine::modules::FindMetadataImage("Wrenfel.Core"), nullptr);
  EXPECT_EQ(LoadMetadataImage(bytes, Mode::Superset), ResultCode::AlreadyLoaded);
  // A superset load takes exact images too; an exact load only those.
  EXPECT_EQ(
      LoadMetadataImage(engine::modules::WriteMetadataImage(Image("Exact", Mode::Exact)), Mode::Superset),
      ResultCode::Ok);
  // The mode asked for is a limit, not a label: a superset image under an exact load is refused,
  // and the next check shows that it was not stored.
  EXPECT_EQ(LoadMetadataImage(engine::modules::WriteMetadataImage(Image("Wide")), Mode::Exact),
            ResultCode::ModeMismatch);
  EXPECT_EQ(engine::modules::FindMetadataImage("Wide"), nullptr);
}

TEST_F(MetadataImageTest, RefusalsNameWhatIsWrong) {
  std::string good = engine::modules::WriteMetadataImage(Image("Game.Aot"));
  std::string flipped = good;
  // Offset 12 is the third letter of the name, which starts at 10, so "Game" turns into "Gale".
  // The image stays well formed and only the digest can tell.
  flipped[12] ^= 1;
  std::string otherVersion = Unsealed(Image("Game.Aot"));
  // Offset 4 is the low byte of the version, which is 1 in a good image.
  otherVersion[4] = 2;
  std::string badKind = Unsealed(Image("Game.Aot"));
  badKind[6] = 3;
  std::string reserved = Unsealed(Image("Game.Aot"));
  // Offset 7 must be zero; a set byte is refused, not ignored.
  reserved[7] = 1;
  std::string longName = Unsealed(Image("Game.Aot"));
  // Offset 8 is the low byte of the name's length. It goes from 8 to 255, more than the whole body
  // holds.
  longName[8] = static_cast<char>(0xff);  // the name runs past the body
  // Without entries the count is the last four bytes of the body, so it can be replaced from the
  // end. Stored low byte first, the new value is 2147483647 with no bytes left to back it.
  std::string hugeCount = Unsealed(MetadataImage{"Game.Aot", Mode::Superset, {}});
  hugeCount.replace(hugeCount.size() - 4, 4, "\xff\xff\xff\x7f");
  // Built by hand, as the writer refuses an empty name. The explicit length of 10 is needed
  // because the literal contains zero bytes, and the four zeros after it are the entry count.
  std::string emptyName = std::string("WMIM\x01\x00\x02\x00\x00\x00", 10) + std::string(4, '\0');

  struct Case {
    const char* name;
    std::string bytes;
    ResultCode code;
  };
  // Cases without Seal keep the old digest. That "another magic" still gives Malformed shows the
  // magic is checked before the digest. A length of 39 leaves 7 bytes besides the digest, one too
  // few to reach the reserved byte. The cut at 30 falls inside the first entry, since header, name
  // and count take 22 bytes and the entry's text alone needs 9.
  for (const Case& c :
       {Case{"empty", "", ResultCode::Malformed},
        Case{"shorter than a header and digest", good.substr(0, 39), ResultCode::Malformed},
        Case{"another magic", "XMIM" + good.substr(4), ResultCode::Malformed},
        Case{"a changed byte", flipped, ResultCode::DigestMismatch},
        Case{"a cut digest", good.substr(0, good.size() - 1), ResultCode::DigestMismatch},
        Case{"format version 2", Seal(otherVersion), ResultCode::UnsupportedVersion},
        Case{"kind 3", Seal(badKind), ResultCode::Malformed},
        Case{"a reserved byte set", Seal(reserved), ResultCode::Malformed},
        Case{"a name past the end", Seal(longName), ResultCode::Malformed},
        Case{"an empty name", Seal(emptyName), ResultCode::Malformed},
        Case{"more entries than bytes", Seal(hugeCount), ResultCode::Malformed},
        Case{"bytes after the entries", Seal(Unsealed(Image("Game.Aot")) + "x"), ResultCode::Malformed},
        Case{"an entry cut short", Seal(Unsealed(Image("Game.Aot")).substr(0, 30)), ResultCode::Malformed}}) {
    EXPECT_EQ(LoadMetadataImage(c.bytes, Mode::Superset), c.code)
        << c.name << ": " << ResultCodeName(LoadMetadataImage(c.bytes, Mode::Superset));
  }
  // The image is valid, so the refusal is for the mode alone.
  EXPECT_EQ(LoadMetadataImage(good, static_cast<Mode>(7)), ResultCode::InvalidMode);
  EXPECT_EQ(engine::modules::FindMetadataImage("Game.Aot"), nullptr);  // nothing refused was kept
}

TEST_F(MetadataImageTest, ResultCodeNames) {
  struct Case {
    ResultCode code;
    const char* name;
  };
  // The last case is a number outside the named codes: the function has to return a text for it
  // too, not null.
  for (const Case& c :
       {Case{ResultCode::Ok, "OK"}, Case{ResultCode::InvalidMode, "INVALID_MODE"},
        Case{ResultCode::Malformed, "MALFORMED"}, Case{ResultCode::UnsupportedVersion, "UNSUPPORTED_VERSION"},
        Case{ResultCode::DigestMismatch, "DIGEST_MISMATCH"}, Case{ResultCode::ModeMismatch, "MODE_MISMATCH"},
        Case{ResultCode::AlreadyLoaded, "ALREADY_LOADED"}, Case{static_cast<ResultCode>(99), "UNKNOWN"}})
    EXPECT_STREQ(ResultCodeName(c.code), c.name);
}

TEST_F(MetadataImageTest, TheWriterRefusesWhatTheFormatCannotHold) {
  EXPECT_THROW(engine::modules::WriteMetadataImage(MetadataImage{"", Mode::Exact, {}}),
               std::invalid_argument);
  // The limit on the name lies below 256 characters, and the writer throws rather than cutting the
  // name.
  EXPECT_THROW(engine::modules::WriteMetadataImage(MetadataImage{std::string(256, 'n'), Mode::Exact, {}}),
               std::invalid_argument);
  EXPECT_THROW(engine::modules::WriteMetadataImage(MetadataImage{"M", Mode::Exact, {""}}),
               std::invalid_argument);
  // A kind the reader would refuse is stopped when writing, so no such image comes into being.
  EXPECT_THROW(engine::modules::WriteMetadataImage(MetadataImage{"M", static_cast<Mode>(0), {}}),
               std::invalid_argument);
}

}  // namespace

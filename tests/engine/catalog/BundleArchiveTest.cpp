/*
 * Bundles made by the build tool's writer are opened from memory, read back asset by asset and
 * compared with what went in. The fixture writes source files to a temporary folder, describes six
 * assets over them and keeps the finished archive as a string, from which each test opens the
 * bytes as they are or a damaged copy. The failure tests tell two moments apart: a broken
 * container or manifest stops the opening, while changed data inside one entry shows only when
 * that asset is loaded.
 */
#include <gtest/gtest.h>

#include "engine/catalog/BundleArchive.h"
#include "tests/engine/catalog/TestContent.h"
#include "tools/catalog/BundleWriter.h"

namespace engine {
namespace {

using catalogtest::TempDir;
using catalogtest::WriteFile;

// Fixed-seed generator: the same n gives the same letters, so a test can make the expected text
// again instead of storing it. The unsigned arithmetic wraps by definition, and the letter comes
// from the upper bits because the lowest bits of such a generator repeat after a few steps.
std::string Noise(size_t n) {
  std::string s;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>('a' + (x >> 16) % 26));
  }
  return s;
}

class CatalogBundleArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.Path() / "hello.txt", "hello bytes");
    WriteFile(dir_.Path() / "noise.txt", Noise(4000));
    WriteFile(dir_.Path() / "logo.png", catalogtest::PngHeader(64, 32));
    catalogtool::BundleDescription b;
    b.name = "ui.bundle";
    // Three assets share logo.png: logo names no rect and gets the whole 64 by 32 picture, badge
    // cuts 16 by 16 out at (8, 8), and icons splits it into two halves. Main has a scene name and
    // no file. The order matters too, as noise is found as entry number 1 in the damage test.
    b.assets = {
        {"hello", ResourceType::TextAsset, "hello.txt", {}, {}, "", {}},
        {"noise", ResourceType::TextAsset, "noise.txt", {}, {}, "", {}},
        {"logo", ResourceType::Sprite, "logo.png", std::nullopt, {}, "", {}},
        {"badge", ResourceType::Sprite, "logo.png", SpriteRect{8, 8, 16, 16}, {}, "", {}},
        {"icons",
         ResourceType::SpriteAtlas,
         "logo.png",
         {},
         {{"left", {0, 0, 32, 32}}, {"right", {32, 0, 32, 32}}},
         "",
         {}},
        {"Main", ResourceType::Scene, "", {}, {}, "MainScene", {}},
    };
    auto bytes = catalogtool::WriteBundle(b, dir_.Path());
    ASSERT_TRUE(bytes) << bytes.Error();
    bytes_ = bytes.Value();
  }

  TempDir dir_;
  std::string bytes_;
};

TEST_F(CatalogBundleArchive, LoadsEveryKindOfAsset) {
  auto bundle = BundleArchive::Open(bytes_);
  ASSERT_TRUE(bundle) << bundle.Error();
  const auto& b = *bundle.Value();
  EXPECT_EQ(b.Name(), "ui.bundle");

  auto hello = b.LoadText("hello");
  ASSERT_TRUE(hello) << hello.Error();
  EXPECT_EQ(hello.Value()->name, "hello");
  EXPECT_EQ(hello.Value()->bytes, "hello bytes");
  EXPECT_EQ(b.LoadText("noise").Value()->bytes, Noise(4000));

  auto logo = b.LoadSprite("logo");
  ASSERT_TRUE(logo) << logo.Error();
  EXPECT_EQ(logo.Value()->rect, (SpriteRect{0, 0, 64, 32}));  // from the PNG header
  EXPECT_EQ(logo.Value()->texture->bytes, catalogtest::PngHeader(64, 32));
  EXPECT_EQ(b.LoadSprite("badge").Value()->rect, (SpriteRect{8, 8, 16, 16}));

  auto atlas = b.LoadAtlas("icons");
  ASSERT_TRUE(atlas) << atlas.Error();
  ASSERT_EQ(atlas.Value()->sprites.size(), 2u);
  auto right = atlas.Value()->GetSprite("right");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->rect, (SpriteRect{32, 0, 32, 32}));
  // The atlas and its sprites point to one texture object, not to equal copies.
  EXPECT_EQ(right->texture, atlas.Value()->texture);
  // An unknown sprite name gives null, unlike an unknown asset name, which gives an error.
  EXPECT_EQ(atlas.Value()->GetSprite("middle"), nullptr);

  EXPECT_EQ(b.SceneName("Main").Value(), "MainScene");
}

TEST_F(CatalogBundleArchive, AskingForAMissingAssetOrTheWrongTypeFails) {
  auto bundle = BundleArchive::Open(bytes_).Value();
  auto missing = bundle->LoadText("nothing");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.Error().find("has no asset nothing"), std::string::npos) << missing.Error();
  auto wrong = bundle->LoadSprite("hello");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.Error().find("is a text, not a sprite"), std::string::npos) << wrong.Error();
  // Types are not converted: logo is a sprite made from the same picture as icons, yet it cannot
  // be loaded as an atlas.
  EXPECT_FALSE(bundle->LoadAtlas("logo"));
  EXPECT_FALSE(bundle->SceneName("hello"));
}

TEST_F(CatalogBundleArchive, DamagedOrForeignArchivesFailToOpen) {
  BundleAssetEntry entry;
  entry.name = "a";
  entry.file = "a.txt";
  // Valid in itself, and naming one file, a.txt. It serves both the last failing case and the
  // check after the loop.
  std::string goodManifest = WriteBundleManifest(BundleManifest{"x.bundle", {entry}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A zip is read from the directory at its end, so losing even the last byte is enough to make it
  // unreadable.
  const Case cases[] = {
      {"empty", ""},
      {"cut in half", bytes_.substr(0, bytes_.size() / 2)},
      {"last byte gone", bytes_.substr(0, bytes_.size() - 1)},
      {"not a zip", Noise(500)},
      {"no manifest", catalogtest::ZipOf({{"a.txt", "a"}})},
      {"manifest not json", catalogtest::ZipOf({{"bundle.json", "{"}})},
      {"manifest names a missing entry", catalogtest::ZipOf({{"bundle.json", goodManifest}})},
  };
  for (const auto& c : cases) {
    auto bundle = BundleArchive::Open(c.bytes);
    ASSERT_FALSE(bundle) << c.what;
    EXPECT_FALSE(bundle.Error().empty()) << c.what;
  }
  // The same manifest opens once a.txt is there, which proves that the last case failed over the
  // missing entry and not over the manifest.
  EXPECT_TRUE(BundleArchive::Open(catalogtest::ZipOf({{"bundle.json", goodManifest}, {"a.txt", "a"}})));
}

TEST_F(CatalogBundleArchive, AnEntryWhoseDataWasChangedFailsToRead) {
  // Find the local header of the noise entry and flip a byte in the middle of its data.
  const std::string name = "assets/1.txt";
  // A zip local header starts with this signature and has 30 fixed bytes, followed by the entry's
  // name. The loop goes from one signature to the next until the name behind it is the one wanted.
  size_t header = bytes_.find(std::string("PK\x03\x04", 4));
  while (header != std::string::npos && bytes_.compare(header + 30, name.size(), name) != 0)
    header = bytes_.find(std::string("PK\x03\x04", 4), header + 4);
  ASSERT_NE(header, std::string::npos);
  // Zip numbers are little-endian. The cast to uint8_t comes first because a char of 0x80 or more
  // may be negative and would fill the upper bits.
  auto u16 = [&](size_t at) { return size_t(uint8_t(bytes_[at])) | size_t(uint8_t(bytes_[at + 1])) << 8; };
  // The compressed size is 32 bits at offset 18, put together from two halves.
  size_t compressed = u16(header + 18) | u16(header + 20) << 16;
  // The data follows the name and the extra field, whose lengths are at 26 and 28. With this
  // 12-character name and no extra field it would begin 42 bytes after the header.
  size_t data = header + 30 + u16(header + 26) + u16(header + 28);
  std::string damaged = bytes_;
  // XOR with a value other than zero is certain to change the byte, whatever it was.
  damaged[data + compressed / 2] ^= 0x55;

  auto bundle = BundleArchive::Open(damaged);
  ASSERT_TRUE(bundle) << bundle.Error();  // the table of contents is intact
  auto noise = bundle.Value()->LoadText("noise");
  ASSERT_FALSE(noise);
  EXPECT_NE(noise.Error().find("damaged"), std::string::npos) << noise.Error();
  // The damage stays within its entry; the others in the same archive can still be read.
  EXPECT_TRUE(bundle.Value()->LoadText("hello"));
}

}  // namespace
}  // namespace engine

/*
 * Builds small content folders into signed catalogs and bundles inside temporary directories and
 * inspects what was written. The shipped folder receives the catalog, its signature and the local
 * bundles; the remote folder receives the same catalog, its hash and the remote bundles. The first
 * test reads these back through the engine's own verifier, parser and archive reader, and the
 * second compares two separate builds byte for byte. The last one feeds in faulty descriptions and
 * an empty signing key and expects an error that names the cause.
 */
#include <gtest/gtest.h>

#include "engine/catalog/BundleArchive.h"
#include "engine/catalog/CatalogSignature.h"
#include "engine/catalog/Digest.h"
#include "tests/engine/catalog/TestContent.h"
#include "tools/catalog/ContentBuilder.h"

namespace catalogtool {
namespace {

using catalogtest::ReadFile;
using catalogtest::TempDir;

// The three bundles cover the ways a location comes about: a local one is its plain name, a remote
// one is the base plus its name, and an explicit location is taken over unchanged. Being a raw
// string, the double back-slash reaches the JSON parser as an escape and becomes a single one. The
// logo asset leaves out its keys on purpose, to show the default.
const char* kDescription = R"({
  "id": "main",
  "remote": {"base": "{RemoteContentBase}/"},
  "bundles": [
    {"name": "ui.bundle", "assets": [
      {"name": "hello", "type": "text", "file": "texts/hello.txt", "keys": ["Texts/hello", "Texts", 3]},
      {"name": "logo", "type": "sprite", "file": "logo.png"}
    ]},
    {"name": "code.bundle", "remote": true, "assets": [
      {"name": "Game.dll", "type": "text", "file": "Game.dll.bytes", "keys": ["HotUpdateDlls"]},
      {"name": "Main", "type": "scene", "scene": "MainScene", "keys": ["Scenes/Main"]}
    ]},
    {"name": "odd.bundle", "remote": true, "location": "{RemoteContentBase}\\odd.bundle", "assets": []}
  ]
})";

// The last content is split into two literals because a hex escape takes in as many hex digits as
// follow: written in one piece, the E of ELF would become part of the escape.
const std::vector<std::pair<std::string, std::string>> kFiles = {{"texts/hello.txt", "hello"},
                                                                 {"logo.png", catalogtest::PngHeader(8, 4)},
                                                                 {"Game.dll.bytes",
                                                                  "\x7f"
                                                                  "ELF code"}};

TEST(CatalogContentBuilder, WritesASignedCatalogWithShippedAndRemoteParts) {
  TempDir dir;
  auto report = catalogtest::BuildFixture(dir.Path(), kDescription, kFiles);
  const auto shipped = dir.Path() / "out/shipped", remote = dir.Path() / "out/remote";

  std::string catalogText = ReadFile(shipped / "catalog.json");
  EXPECT_EQ(catalogText, ReadFile(remote / "catalog.json"));
  EXPECT_TRUE(engine::VerifyCatalogSignature(catalogtest::TestKeys().publicPem, catalogText,
                                             ReadFile(shipped / "catalog.json.sig")));
  // The hash covers the catalog text exactly as written, and the line break belongs to the hash
  // file alone.
  EXPECT_EQ(ReadFile(remote / "catalog.hash"), engine::Sha256Hex(catalogText) + "\n");

  auto catalog = engine::ParseCatalogFile(catalogText);
  ASSERT_TRUE(catalog) << catalog.Error();
  // The parsed file must equal the catalog the builder reported, so nothing may get lost or
  // altered between writing and reading.
  EXPECT_EQ(catalog.Value(), report.catalog);
  const auto& c = catalog.Value();
  // The base already ends in a slash, so the joined address has one slash and not two. The
  // placeholder stays in the file, to be filled in by the player.
  EXPECT_EQ(c.remote->catalog, "{RemoteContentBase}/catalog.json");
  ASSERT_EQ(c.bundles.size(), 3u);
  EXPECT_EQ(c.bundles[0].location, "ui.bundle");
  EXPECT_EQ(c.bundles[1].location, "{RemoteContentBase}/code.bundle");
  EXPECT_EQ(c.bundles[2].location, "{RemoteContentBase}\\odd.bundle");  // written as given
  EXPECT_TRUE(std::filesystem::exists(shipped / "ui.bundle"));
  EXPECT_FALSE(std::filesystem::exists(shipped / "code.bundle"));
  // Pairs a local and a remote bundle with the folder each was written to. Digest and size must
  // describe the finished archive file, as a download is compared with these values.
  for (const auto& [bundle, folder] : {std::pair{c.bundles[0], shipped}, std::pair{c.bundles[1], remote}}) {
    std::string bytes = ReadFile(folder / bundle.name);
    EXPECT_EQ(bundle.sha256, engine::Sha256Hex(bytes));
    EXPECT_EQ(bundle.size, static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(engine::BundleArchive::Open(bytes)) << bundle.name;
  }
  ASSERT_EQ(c.assets.size(), 4u);
  EXPECT_EQ(c.assets[1].keys, std::vector<engine::CatalogKey>{engine::CatalogKey("logo")});  // default key
  EXPECT_EQ(c.assets[2].bundle, "code.bundle");
}

TEST(CatalogContentBuilder, TheSameSourcesAndKeyGiveTheSameBytes) {
  TempDir a, b;
  auto first = catalogtest::BuildFixture(a.Path(), kDescription, kFiles);
  catalogtest::BuildFixture(b.Path(), kDescription, kFiles);
  // Without this an empty list would let the loop below pass without comparing anything.
  ASSERT_FALSE(first.written.empty());
  for (const auto& path : first.written) {
    // Strips the first temporary directory from the path, so that the same file can be looked up
    // under the second one.
    auto relative = std::filesystem::relative(path, a.Path());
    EXPECT_EQ(ReadFile(path), ReadFile(b.Path() / relative)) << relative;
  }
}

TEST(CatalogContentBuilder, BadDescriptionsAndKeysFailWithAReason) {
  struct Case {
    const char* what;
    std::string description;
    const char* error;
  };
  const Case cases[] = {
      {"not json", "{", "not a JSON object"},
      {"bundle name without suffix", R"({"id":"m","bundles":[{"name":"ui","assets":[]}]})", ".bundle"},
      {"bundle name with a folder", R"({"id":"m","bundles":[{"name":"a/ui.bundle","assets":[]}]})",
       "plain file"},
      {"remote bundle without base",
       R"({"id":"m","bundles":[{"name":"r.bundle","remote":true,"assets":[]}]})", "no remote base"},
      {"source outside the folder",
       R"({"id":"m","bundles":[{"name":"u.bundle","assets":[{"name":"a","type":"text","file":"../x"}]}]})",
       "inside the content folder"},
      {"missing source",
       R"({"id":"m","bundles":[{"name":"u.bundle","assets":[{"name":"a","type":"text","file":"none.txt"}]}]})",
       "cannot read"},
      {"sprite of a file that is no PNG",
       R"({"id":"m","bundles":[{"name":"u.bundle","assets":[{"name":"a","type":"sprite","file":"t.txt"}]}]})",
       "not a PNG"},
      {"asset twice",
       R"({"id":"m","bundles":[{"name":"u.bundle","assets":[{"name":"a","type":"text","file":"t.txt"},
           {"name":"a","type":"text","file":"t.txt"}]}]})",
       "twice"},
      {"atlas without sprites",
       R"({"id":"m","bundles":[{"name":"u.bundle","assets":[{"name":"a","type":"atlas","file":"t.txt"}]}]})",
       "no sprites"},
  };
  for (const auto& c : cases) {
    // A new directory for each case keeps files of an earlier build from influencing the next.
    TempDir dir;
    catalogtest::WriteFile(dir.Path() / "src/content.json", c.description);
    // Gives the sprite, duplicate and atlas cases a source that can be read, so they get past the
    // "cannot read" error and fail for their own reason. It is plain text, which is what makes the
    // sprite case fail.
    catalogtest::WriteFile(dir.Path() / "src/t.txt", "text");
    auto r = BuildContent(dir.Path() / "src", dir.Path() / "out", catalogtest::TestKeys().privatePem);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.Error().find(c.error), std::string::npos) << c.what << ": " << r.Error();
  }

  TempDir dir;
  catalogtest::WriteFile(dir.Path() / "src/content.json", R"({"id":"m","bundles":[]})");
  // The description is valid and has no bundles, which leaves the empty key as the cause of the
  // failure. The trailing underscore is there because the bare word is a C++ keyword.
  auto unsigned_ = BuildContent(dir.Path() / "src", dir.Path() / "out", "");
  ASSERT_FALSE(unsigned_);
  EXPECT_NE(unsigned_.Error().find("signing key"), std::string::npos) << unsigned_.Error();
}

}  // namespace
}  // namespace catalogtool

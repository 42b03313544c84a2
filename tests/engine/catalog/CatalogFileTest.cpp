/*
 * Checks the catalog's JSON form in both directions: what is written must parse back to an equal
 * value, and a file that breaks a rule must be refused with a message that names the reason. The
 * tests start from one valid sample. The failure cases turn it into JSON, spoil something and
 * parse the result, so that an error can be traced to the damage done.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFile.h"

namespace engine {
namespace {

using nlohmann::ordered_json;

// A valid catalog with a remote part, one bundle at a plain location and one behind a variable,
// and both kinds of key, text and number. The digests are 64 lower-case hex digits, as the parser
// demands. Cases below address its bundles and assets by index, so their order matters.
CatalogFile Sample() {
  CatalogFile c;
  c.id = "main";
  c.remote = CatalogRemote{"{Base}/catalog.json", "{Base}/catalog.hash"};
  c.bundles = {{"ui.bundle", "ui.bundle", 120, std::string(64, 'a')},
               {"code.bundle", "{Base}/code.bundle", 4096, std::string(64, '0')}};
  c.assets = {
      {"hello", ResourceType::TextAsset, "ui.bundle", {CatalogKey("Texts/hello"), CatalogKey("Texts")}},
      {"icons", ResourceType::SpriteAtlas, "ui.bundle", {CatalogKey("icons"), CatalogKey(int64_t{42})}},
      {"Main", ResourceType::Scene, "code.bundle", {CatalogKey("Scenes/Main")}}};
  return c;
}

TEST(CatalogFile, WriteThenParseGivesTheSameCatalogAndTheSameBytes) {
  std::string text = WriteCatalogFile(Sample());
  auto parsed = ParseCatalogFile(text);
  ASSERT_TRUE(parsed) << parsed.Error();
  EXPECT_EQ(parsed.Value(), Sample());
  // Writing again gives identical bytes, so the output depends on the content alone.
  EXPECT_EQ(WriteCatalogFile(parsed.Value()), text);
  // The second key of icons is the number 42 and must not come back as the text "42".
  EXPECT_FALSE(parsed.Value().assets[1].keys[1].IsText());
}

TEST(CatalogFile, ACatalogWithoutRemoteParsesWithoutOne) {
  CatalogFile c = Sample();
  c.remote.reset();
  auto parsed = ParseCatalogFile(WriteCatalogFile(c));
  ASSERT_TRUE(parsed) << parsed.Error();
  EXPECT_FALSE(parsed.Value().remote.has_value());
}

TEST(CatalogFile, MalformedCatalogsFailWithAReason) {
  // The damage edits the parsed JSON in place; error is a piece of the message that must come
  // back.
  struct Case {
    const char* what;
    std::function<void(ordered_json&)> damage;
    const char* error;
  };
  // Strings with a NUL are built with an explicit length, since they would otherwise end at the
  // NUL and the case would test a shorter, different name. The long ones come to 5,000 characters:
  // 4,993 plus the seven of ".bundle", and ten of address plus 4,990.
  const Case cases[] = {
      {"wrong format", [](ordered_json& j) { j["format"] = "other"; }, "format"},
      {"future version", [](ordered_json& j) { j["version"] = 2; }, "version"},
      {"no id", [](ordered_json& j) { j.erase("id"); }, "no id"},
      {"remote without hash", [](ordered_json& j) { j["remote"].erase("hash"); }, "remote"},
      {"bundle without digest", [](ordered_json& j) { j["bundles"][0].erase("sha256"); }, "sha256"},
      {"upper-case digest", [](ordered_json& j) { j["bundles"][0]["sha256"] = std::string(64, 'A'); },
       "sha256"},
      {"negative size", [](ordered_json& j) { j["bundles"][0]["size"] = -1; }, "size"},
      {"fractional size", [](ordered_json& j) { j["bundles"][0]["size"] = 1.5; }, "size"},
      {"bundle listed twice", [](ordered_json& j) { j["bundles"][1]["name"] = "ui.bundle"; }, "twice"},
      {"asset of an unlisted bundle", [](ordered_json& j) { j["assets"][0]["bundle"] = "x.bundle"; },
       "bundle"},
      {"asset typed as bundle", [](ordered_json& j) { j["assets"][0]["type"] = "bundle"; }, "type"},
      {"asset of unknown type", [](ordered_json& j) { j["assets"][0]["type"] = "mesh"; }, "type"},
      {"asset without keys", [](ordered_json& j) { j["assets"][0]["keys"] = ordered_json::array(); }, "keys"},
      {"empty text key", [](ordered_json& j) { j["assets"][0]["keys"][0] = ""; }, "empty"},
      {"fractional key", [](ordered_json& j) { j["assets"][0]["keys"][0] = 1.5; }, "neither"},
      {"assets not a list", [](ordered_json& j) { j["assets"] = ordered_json::object(); }, "assets"},
      {"negative release", [](ordered_json& j) { j["release"] = -1; }, "release"},
      {"fractional release", [](ordered_json& j) { j["release"] = 2.5; }, "release"},
      {"release as text", [](ordered_json& j) { j["release"] = "3"; }, "release"},
      {"bundle name with a folder", [](ordered_json& j) { j["bundles"][0]["name"] = "../x.bundle"; },
       "a bundle name is a plain file name"},
      {"bundle name with a NUL",
       [](ordered_json& j) { j["bundles"][0]["name"] = std::string("x\0.bundle", 9); },
       "a bundle name is a plain file name"},
      {"bundle name of 5,000 characters",
       [](ordered_json& j) { j["bundles"][0]["name"] = std::string(4993, 'x') + ".bundle"; },
       "a bundle name is a plain file name"},
      {"bundle name without the suffix", [](ordered_json& j) { j["bundles"][0]["name"] = "ui.zip"; },
       "a bundle name is a plain file name"},
      {"hidden bundle name", [](ordered_json& j) { j["bundles"][0]["name"] = ".ui.bundle"; },
       "a bundle name is a plain file name"},
      {"location with a NUL",
       [](ordered_json& j) { j["bundles"][0]["location"] = std::string("ui.bundle\0/../../x", 19); },
       "control characters"},
      {"location of 5,000 characters",
       [](ordered_json& j) { j["bundles"][0]["location"] = "https://h/" + std::string(4990, 'x'); },
       "more than 4096 bytes"},
      {"asset name of 5,000 characters",
       [](ordered_json& j) {
         // The type is spoiled as well, so that the message has to quote this asset's name. The
         // size check in the loop then shows whether a name of 5,000 characters is cut.
         j["assets"][0]["name"] = std::string(5000, 'x');
         j["assets"][0]["type"] = "mesh";
       },
       "has no valid type"},
  };
  for (const auto& c : cases) {
    // Parsed afresh for each case, so the damage of one does not add to the next.
    ordered_json j = ordered_json::parse(WriteCatalogFile(Sample()));
    c.damage(j);
    auto parsed = ParseCatalogFile(j.dump());
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_NE(parsed.Error().find(c.error), std::string::npos) << c.what << ": " << parsed.Error();
    // Names from the file are echoed cut short and without control characters.
    EXPECT_LT(parsed.Error().size(), 200u) << c.what;
    EXPECT_EQ(parsed.Error().find('\0'), std::string::npos) << c.what;
  }
  // Input that is empty, cut off, not JSON, or JSON without the shape of a catalog. In one of them
  // the format is there but is a number.
  for (const char* text : {"", "not json", "[]", "{\"format\":1}", "{"})
    EXPECT_FALSE(ParseCatalogFile(text)) << text;

  // A value nested past the limit, with the catalog's members after it.
  std::string deep = WriteCatalogFile(Sample());
  // Position 1 is just behind the opening brace, so the deep value comes before the catalog's own
  // members. The brackets are balanced and the text is valid JSON: only the depth can be the
  // reason for refusing it, and a parser that recursed 100,000 levels could run out of stack.
  deep.insert(1, R"("extra":)" + std::string(100000, '[') + std::string(100000, ']') + ",");
  auto parsed = ParseCatalogFile(deep);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.Error(), "catalog file is nested deeper than 32 levels");
}

TEST(CatalogFile, TheReleaseNumberIsWrittenAfterTheIdAndMissingMeansZero) {
  CatalogFile c = Sample();
  c.release = 41;
  std::string text = WriteCatalogFile(c);
  // Compares the text itself, with its line breaks and indentation, because the parsed value would
  // not show where the number stands.
  EXPECT_NE(text.find("\"id\": \"main\",\n  \"release\": 41,\n"), std::string::npos) << text;
  auto parsed = ParseCatalogFile(text);
  ASSERT_TRUE(parsed) << parsed.Error();
  EXPECT_EQ(parsed.Value().release, 41);

  ordered_json j = ordered_json::parse(text);
  // A catalog without the member is still valid and counts as release 0, while a member with a
  // wrong value is refused in the cases above.
  j.erase("release");
  parsed = ParseCatalogFile(j.dump());
  ASSERT_TRUE(parsed) << parsed.Error();
  EXPECT_EQ(parsed.Value().release, 0);
}

}  // namespace
}  // namespace engine

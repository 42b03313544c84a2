#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFile.h"

namespace engine {
namespace {

using nlohmann::ordered_json;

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
  EXPECT_EQ(WriteCatalogFile(parsed.Value()), text);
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
  struct Case {
    const char* what;
    std::function<void(ordered_json&)> damage;
    const char* error;
  };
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
  };
  for (const auto& c : cases) {
    ordered_json j = ordered_json::parse(WriteCatalogFile(Sample()));
    c.damage(j);
    auto parsed = ParseCatalogFile(j.dump());
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_NE(parsed.Error().find(c.error), std::string::npos) << c.what << ": " << parsed.Error();
  }
  for (const char* text : {"", "not json", "[]", "{\"format\":1}", "{"})
    EXPECT_FALSE(ParseCatalogFile(text)) << text;
}

}  // namespace
}  // namespace engine

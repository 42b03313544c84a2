/*
 * Checks how a catalog description becomes a locator that answers key lookups. The tests build a
 * small catalog in memory, pass it to Locator::Build with a variable lookup, and query the result,
 * so no server or files are needed. Building expands the placeholders in bundle locations and
 * remote addresses, and it fails as a whole when one is unknown or a bundle's location is not
 * allowed. The last test exercises the expansion alone.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/catalog/Locator.h"

namespace engine {
namespace {

// The closure keeps its own copy of the map, so the lookup stays valid after the argument is gone.
// A name not in the map gives nullopt, which is how the tests produce an unknown variable.
VariableLookup Vars(std::map<std::string, std::string> values) {
  return [values](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// One bundle has a plain relative location; the other and the remote addresses need Base. All
// three assets share the key Texts, logo also has a number as a key, and module lists its own key
// twice, so shared, typed and repeated keys are all covered.
CatalogFile Sample() {
  CatalogFile c;
  c.id = "main";
  c.remote = CatalogRemote{"{Base}/catalog.json", "{Base}/catalog.hash"};
  c.bundles = {{"ui.bundle", "ui.bundle", 10, std::string(64, 'a')},
               {"code.bundle", "{Base}/code.bundle", 20, std::string(64, 'b')}};
  c.assets = {
      {"hello", ResourceType::TextAsset, "ui.bundle", {CatalogKey("hello"), CatalogKey("Texts")}},
      {"logo",
       ResourceType::Sprite,
       "ui.bundle",
       {CatalogKey("logo"), CatalogKey("Texts"), CatalogKey(int64_t{7})}},
      {"module",
       ResourceType::TextAsset,
       "code.bundle",
       {CatalogKey("module"), CatalogKey("Texts"), CatalogKey("module")}},
  };
  return c;
}

TEST(CatalogLocator, KeysComeOnceInCatalogOrderBundlesFirst) {
  auto locator = Locator::Build(Sample(), Vars({{"Base", "http://h"}}));
  ASSERT_TRUE(locator) << locator.Error();
  std::vector<std::string> keys;
  // Number keys get a # in front, so the text "7" could not pass for the number 7 in the
  // comparison.
  for (const auto& k : locator.Value()->Keys()) keys.push_back(k.IsText() ? k.Text() : "#" + k.ToString());
  // The bundle names come first, then each asset's keys where they first appear: hello and Texts,
  // then logo and 7, then module. The later Texts and the second module add nothing.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"ui.bundle", "code.bundle", "hello", "Texts", "logo", "#7", "module"}));
}

TEST(CatalogLocator, LocateFindsEveryLocationUnderAKeyAndFiltersByType) {
  auto locator = Locator::Build(Sample(), Vars({{"Base", "http://h"}})).Value();
  auto all = locator->Locate(CatalogKey("Texts"));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->InternalId(), "hello");
  EXPECT_EQ(all[1]->InternalId(), "logo");
  EXPECT_EQ(all[2]->InternalId(), "module");
  // Of the three locations under Texts, hello and module are text assets and logo is a sprite, so
  // the filter leaves two.
  EXPECT_EQ(locator->Locate(CatalogKey("Texts"), ResourceType::TextAsset).size(), 2u);
  EXPECT_EQ(locator->Locate(CatalogKey("module")).size(), 1u);  // a repeated key is one location
  EXPECT_EQ(locator->Locate(CatalogKey(int64_t{7}))[0]->PrimaryKey(), "logo");
  EXPECT_TRUE(locator->Locate(CatalogKey("missing")).empty());
  EXPECT_TRUE(locator->Locate(CatalogKey("hello"), ResourceType::Scene).empty());

  const auto& module = all[2];
  ASSERT_EQ(module->Dependencies().size(), 1u);
  const auto& bundle = module->Dependencies()[0];
  EXPECT_EQ(bundle->Type(), ResourceType::Bundle);
  EXPECT_EQ(bundle->InternalId(), "http://h/code.bundle");
  ASSERT_NE(bundle->SizeData(), nullptr);
  EXPECT_EQ(bundle->SizeData()->size, 20);
  // Size data belongs to the bundle, the thing that is downloaded, and not to the asset inside it.
  EXPECT_EQ(module->SizeData(), nullptr);
  // Compares pointers: the bundle found by its key is the same location object that the asset
  // depends on, not an equal copy.
  EXPECT_EQ(locator->Locate(CatalogKey("code.bundle"))[0], bundle);
  EXPECT_EQ(locator->Remote()->hash, "http://h/catalog.hash");
}

TEST(CatalogLocator, AnUnknownPlaceholderFailsTheBuild) {
  auto locator = Locator::Build(Sample(), Vars({}));
  ASSERT_FALSE(locator);
  EXPECT_NE(locator.Error().find("{Base}"), std::string::npos) << locator.Error();
}

TEST(CatalogLocator, ALocalBundleMustStayBelowTheCatalogFolder) {
  struct Case {
    std::string location;
    bool accepted;
  };
  // The rule applies to the expanded text. With Local as sub, {Local}/../../ui.bundle becomes
  // sub/../../ui.bundle, which climbs one level above the folder and is refused; with Remote it
  // becomes an https address, where the dots do not matter. The explicit length 11 keeps the
  // embedded zero byte and the path after it in the string.
  for (const Case& c : {Case{"ui.bundle", true}, Case{"sub/dir/ui.bundle", true},
                        Case{"{Remote}/../ui.bundle", true},  // an address, not a path
                        Case{"HTTPS://h/ui.bundle", true}, Case{"../ui.bundle", false},
                        Case{"sub/../../ui.bundle", false}, Case{"{Local}/../../ui.bundle", false},
                        Case{"/etc/ui.bundle", false}, Case{std::string("ui\0/../../x", 11), false},
                        Case{"file:///etc/passwd", true /* a relative path named "file:" */}}) {
    SCOPED_TRACE(c.location);
    CatalogFile file = Sample();
    file.bundles[0].location = c.location;
    auto locator =
        Locator::Build(file, Vars({{"Base", "http://h"}, {"Remote", "https://h/x"}, {"Local", "sub"}}));
    EXPECT_EQ(static_cast<bool>(locator), c.accepted) << (locator ? "" : locator.Error());
    if (!c.accepted) {
      EXPECT_NE(locator.Error().find("neither an http(s) address nor"), std::string::npos);
    }
  }
}

TEST(CatalogLocator, ExpandVariablesReplacesOnlyNamedPlaceholders) {
  auto vars = Vars({{"A", "x"}, {"Remote.Base", "http://s/u"}});
  // Braces that are empty, hold a space or are never closed stay as they are, even in {A, where A
  // is a known name.
  const std::pair<const char*, const char*> cases[] = {
      {"{A}", "x"},
      {"{A}{A}/{Remote.Base}", "xx/http://s/u"},
      {"{}", "{}"},
      {"{a b}", "{a b}"},
      {"tail{", "tail{"},
      {"{A", "{A"},
      {"C:\\dir\\{A}.bundle", "C:\\dir\\x.bundle"},
  };
  for (const auto& [in, out] : cases) {
    auto r = ExpandVariables(in, vars);
    ASSERT_TRUE(r) << in << ": " << r.Error();
    EXPECT_EQ(r.Value(), out) << in;
  }
  // A well-formed placeholder with an unknown name is an error, unlike the malformed ones above,
  // which pass through unchanged.
  EXPECT_FALSE(ExpandVariables("{B}", vars));
}

}  // namespace
}  // namespace engine

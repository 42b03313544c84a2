// The text binder: rendering, the label it writes, following the locale, and its error lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Locale/Localization.h"
#include "Locale/LocalizedText.h"
#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/TestSupport.h"
#include "engine/ui/ComponentRules.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/Widgets.h"
#include "tools/pack/PackWriter.h"

namespace Wrenfel::Locale {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Ships an English and a German file but sets no locale, so a test decides when the first one
// loads. German has only "Title" and "Greeting".
class LocalizedTextTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Must come from the options passed to WriteLayout below, so that loader and writer use the
    // same salt.
    Package::PackageConfig::HashSalt = Pack::SaltOf(options_);
    Pack::WriteLayout({{"Locales/en.json", R"({
                         "Title": "Settings", "Greeting": "Hi {0}!", "Second": "a{1}b",
                         "Broken": "{0} and {", "Braces": "{{x}}", "Rich": "<b>bold</b>",
                         "Blank": null})"},
                       {"Locales/de.json", R"({"Title": "Einstellungen", "Greeting": "Hallo {0}!"})"}},
                      options_, ShippedFolder());
  }

  // A label object under "Canvas" with a plain label; the binder is added by the test.
  engine::Object* Label(const std::string& name = "Title") {
    // The canvas is shared, so a second label in the same test gets the same parent.
    auto* canvas = engine::FindObject("Canvas");
    if (!canvas) canvas = engine::Object::Create("Canvas");
    auto* object = engine::Object::Create(name);
    object->GetTransform().SetParent(&canvas->GetTransform());
    object->AddComponent<engine::TextLabel>();
    return object;
  }
  // The object must carry a plain label; the result of the look-up is used without a null check.
  static std::string TextOf(engine::Object* object) {
    return object->GetComponent<engine::TextLabel>()->Text();
  }

  // The binder's error lines, without their time stamps.
  std::vector<std::string> TakeErrors() {
    std::vector<std::string> lines;
    for (const auto& line : console_.Lines())
      if (line.type == engine::LogType::Error && line.message.size() > 24) {
        // The size test above keeps this cut in range. Only lines that begin with the binder's own
        // prefixes are kept, so the store's "Load locale file" lines do not count here.
        std::string text = line.message.substr(24);
        if (text.starts_with("Localize") || text.starts_with("LocalizedText")) lines.push_back(text);
      }
    // Drops every captured line, also those filtered out, so the next call sees only what is
    // logged after this one.
    console_.Clear();
    return lines;
  }

  Pack::PackOptions options_{"1.0.0", "1.0.0.1", "WrnfTest1"};
  engine::testing::ConsoleCapture console_;
};

TEST_F(LocalizedTextTest, RendersTheKeysTextWithItsArguments) {
  Localization::SetLocaleCode("en");
  // A key the locale lacks is shown in brackets, an empty key as "[UNKNOWN]", and neither logs an
  // error, even with arguments. In the error line the arguments are joined with ", ", so "x" and
  // an empty string appear as "[x, ]".
  struct Case {
    std::string key;
    std::vector<std::string> args;
    std::string shown;
    std::vector<std::string> errors;
  } cases[] = {
      {"Title", {}, "Settings", {}},
      {"Greeting", {"Ann"}, "Hi Ann!", {}},
      // Without arguments nothing is formatted: placeholders and doubled braces stay.
      {"Greeting", {}, "Hi {0}!", {}},
      {"Braces", {}, "{{x}}", {}},
      {"Braces", {"unused"}, "{x}", {}},
      {"Rich", {}, "<b>bold</b>", {}},
      {"Missing", {"a"}, "[Missing]", {}},
      {"", {"a"}, "[UNKNOWN]", {}},
      // Arguments that do not fit: the raw text in red and one error line.
      {"Second", {"x"}, "<color=red>a{1}b</color>", {"Localize Second with [x] failed"}},
      {"Broken", {"x", ""}, "<color=red>{0} and {</color>", {"Localize Broken with [x, ] failed"}},
      {"Second", {"x", "y"}, "ayb", {}},
  };
  auto* label = Label();
  // One binder serves all cases, so each Format must replace the key and the arguments of the case
  // before: "Greeting" with no arguments has to show "Hi {0}!", not "Hi Ann!".
  auto* binder = label->AddComponent<LocalizedText>();
  for (const auto& c : cases) {
    binder->Format(c.key, c.args);
    EXPECT_EQ(TextOf(label), c.shown) << "key " << c.key;
    EXPECT_EQ(TakeErrors(), c.errors) << "key " << c.key;
  }
}

TEST_F(LocalizedTextTest, EmptiesTheLabelUntilALocaleIsLoadedThenFollowsItWhileEnabled) {
  auto* label = Label();
  label->GetComponent<engine::TextLabel>()->SetText("from the editor");
  auto* binder = label->AddComponent<LocalizedText>();
  binder->SetKey("Title");
  // With no locale loaded the label is blank, without the bracketed key; the brackets belong to a
  // loaded locale that lacks the key.
  EXPECT_EQ(TextOf(label), "");

  Localization::SetLocaleCode("en");
  EXPECT_EQ(TextOf(label), "Settings");

  binder->SetEnabled(false);
  Localization::SetLocaleCode("de");
  EXPECT_EQ(TextOf(label), "Settings");
  // The binder missed the change to German while it was disabled, so enabling has to render again
  // from the current locale.
  binder->SetEnabled(true);
  EXPECT_EQ(TextOf(label), "Einstellungen");

  // Destroyed binders are no longer called by the locale.
  engine::DestroyImmediate(binder);
  Localization::SetLocaleCode("en");
  // The label outlives its binder and keeps the last text written, although English is in force
  // again.
  EXPECT_EQ(TextOf(label), "Einstellungen");
  EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST_F(LocalizedTextTest, SetKeyIgnoresTheCurrentKeyWhileArgsAndFormatAlwaysRender) {
  Localization::SetLocaleCode("en");
  auto* label = Label();
  auto* binder = label->AddComponent<LocalizedText>();
  binder->Format("Greeting", {"Ann"});
  auto* text = label->GetComponent<engine::TextLabel>();

  // A text no render would produce: if it is still there after a call, that call did not render.
  text->SetText("touched");
  binder->SetKey("Greeting");
  EXPECT_EQ(text->Text(), "touched");

  std::vector<std::string> same = binder->Args();
  binder->SetArgs(same);
  EXPECT_EQ(text->Text(), "Hi Ann!");

  text->SetText("touched");
  // Hands the binder its own key and arguments back. Equal values must still render, and they must
  // survive being stored over themselves.
  binder->Format(binder->Key(), binder->Args());
  EXPECT_EQ(text->Text(), "Hi Ann!");

  binder->SetKey("Title");
  EXPECT_EQ(text->Text(), "Settings");
  EXPECT_EQ(binder->Key(), "Title");
}

TEST_F(LocalizedTextTest, WritesThePlainLabelFirstElseTheRichOne) {
  Localization::SetLocaleCode("en");
  auto* both = Label("Both");
  auto* rich = both->AddComponent<engine::RichTextLabel>();
  both->AddComponent<LocalizedText>()->SetKey("Title");
  EXPECT_EQ(TextOf(both), "Settings");
  // Only one label is written. The rich one stays empty although it was there before the binder
  // was added.
  EXPECT_EQ(rich->Text(), "");

  auto* richOnly = engine::Object::Create("RichOnly");
  auto* onlyRich = richOnly->AddComponent<engine::RichTextLabel>();
  richOnly->AddComponent<LocalizedText>()->SetKey("Rich");
  EXPECT_EQ(onlyRich->Text(), "<b>bold</b>");
}

TEST_F(LocalizedTextTest, WithoutALabelEveryRenderLogsThePathUntilOneIsAdded) {
  Localization::SetLocaleCode("en");
  auto* canvas = engine::Object::Create("Canvas");
  auto* bare = engine::Object::Create("Bare");
  bare->GetTransform().SetParent(&canvas->GetTransform());
  auto* binder = bare->AddComponent<LocalizedText>();  // renders once when enabled
  binder->SetKey("Title");
  const std::string line = "LocalizedText Canvas/Bare require TextLabel/RichTextLabel";
  // One line comes from enabling and one from SetKey, so a failed search for a label is reported
  // at each render, not just once. The path joins the object names from the root down.
  EXPECT_THAT(TakeErrors(), ElementsAre(line, line));

  auto* label = bare->AddComponent<engine::RichTextLabel>();
  // SetArgs renders even though the list is empty as before, and this render finds the label just
  // added.
  binder->SetArgs({});
  EXPECT_EQ(label->Text(), "Settings");
  // The label found first stays in use even when a plain one comes later.
  auto* plain = bare->AddComponent<engine::TextLabel>();
  binder->SetKey("Greeting");
  EXPECT_EQ(label->Text(), "Hi {0}!");
  EXPECT_EQ(plain->Text(), "");
  EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST_F(LocalizedTextTest, ACopyKeepsKeyAndArgumentsAndWritesItsOwnLabel) {
  // Checked at compile time: the binder also runs in edit mode and is limited to one per object.
  static_assert(engine::RunsInEditMode<LocalizedText> && engine::OnePerObject<LocalizedText>);
  engine::ComponentTypes::Register<LocalizedText>();
  Localization::SetLocaleCode("en");
  auto* original = Label("Item");
  original->AddComponent<LocalizedText>()->Format("Greeting", {"Ann"});
  auto* list = engine::Object::Create("List");

  auto* copy = engine::PlaceCopy(*original, list->GetTransform());
  ASSERT_NE(copy->GetComponent<LocalizedText>(), nullptr);
  // The copy shows its text with no call made on it, so its key and arguments came along from the
  // original.
  EXPECT_EQ(TextOf(copy), "Hi Ann!");
  copy->GetComponent<LocalizedText>()->SetArgs({"Bo"});
  EXPECT_EQ(TextOf(copy), "Hi Bo!");
  // Changing the arguments of the copy must not reach the original; the two lists are separate.
  EXPECT_EQ(TextOf(original), "Hi Ann!");

  // Both binders follow the change, each with its own argument: "Bo" in the copy, "Ann" in the
  // original.
  Localization::SetLocaleCode("de");
  EXPECT_EQ(TextOf(copy), "Hallo Bo!");
  EXPECT_EQ(TextOf(original), "Hallo Ann!");
}

// "Blank" is present in the file with a null value. That differs from a missing key, which would
// show "[Blank]", and formatting it with arguments is no error either.
TEST_F(LocalizedTextTest, AKeyWithoutTextEmptiesTheLabel) {
  Localization::SetLocaleCode("en");
  auto* plain = Label("Plain");
  plain->AddComponent<LocalizedText>()->SetKey("Blank");
  auto* formatted = Label("Formatted");
  formatted->AddComponent<LocalizedText>()->Format("Blank", {"x"});
  EXPECT_EQ(TextOf(plain), "");
  EXPECT_EQ(TextOf(formatted), "");
  EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST_F(LocalizedTextTest, TemplatesSetKeyAndArguments) {
  // The template names its components by type string, so both types are registered before it is
  // instantiated.
  engine::RegisterUiTypes();
  engine::ComponentTypes::Register<LocalizedText>();
  Localization::SetLocaleCode("en");
  engine::ObjectTemplate t = engine::ObjectTemplate::FromJson(nlohmann::json::parse(R"({
    "name": "Hello",
    "components": [ { "type": "engine.TextLabel" },
                    { "type": "Wrenfel.Locale.LocalizedText",
                      "fields": { "key": "Greeting", "args": ["Cy"] } } ] })"));
  auto* object = engine::Instantiate(t);
  // Key and arguments came from the template's fields alone, with no call to Format or SetKey.
  EXPECT_EQ(TextOf(object), "Hi Cy!");
}

}  // namespace
}  // namespace Wrenfel::Locale

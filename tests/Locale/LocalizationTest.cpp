/*
 * Runs the static locale store against real package files: a test ships locale files, sets a code,
 * then checks the texts, the raised events and the logged errors. The fixture records events and
 * error lines separately, so a load that took effect can be told from one that failed and left the
 * former locale in force. Files are shipped before the code is set. Replacing a package that was
 * already read also needs a reset of the package loader, which otherwise answers from its cache.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Locale/Localization.h"
#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "Package/PackageTips.h"
#include "engine/core/Console.h"
#include "engine/core/TestSupport.h"
#include "tools/pack/PackWriter.h"

namespace Wrenfel::Locale {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Date (10), "T", time (8), dot, milliseconds (3) and the closing space make 24 characters, the
// length TakeErrors cuts off.
constexpr const char* kStamp = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ";

// The locale store over a package set written into the shipped folder (the loader reads there
// outside package mode).
class LocalizationTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Taken from the same options_ that Ship packs with, so the loader and the writer agree on the
    // salt.
    Package::PackageConfig::HashSalt = Pack::SaltOf(options_);
    listener_ = engine::Console::AddListener(
        [this](const std::string& message, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Error) errors_.push_back(message);
        });
    // The handler reads the store while the event is being raised. An entry such as "en:Hello"
    // therefore proves that the code and the texts were both in place before the listeners ran.
    Localization::OnLocalize.Add([this] {
      raised_.push_back(Localization::LocaleCode().value_or("<unset>") + ":" +
                        Localization::Get("Hello").value_or("<unset>"));
    });
  }
  void TearDown() override {
    // The listener captures this and appends to errors_, so it has to go before the fixture is
    // destroyed.
    engine::Console::RemoveListener(listener_);
    EngineTest::TearDown();
  }

  // Replaces the shipped package set; packages the loader opened before stay in its cache.
  void Ship(std::vector<Pack::PackFile> files) { Pack::WriteLayout(files, options_, ShippedFolder()); }

  // The store's error lines logged so far, without their time stamps; the loader's own lines
  // about missing packages are left out.
  std::vector<std::string> TakeErrors() {
    std::vector<std::string> texts;
    for (const std::string& line : errors_) {
      // MatchesRegex compares the whole line, hence the trailing ".*".
      EXPECT_THAT(line, MatchesRegex(std::string(kStamp) + ".*"));
      // substr throws when the start lies past the end, so a line shorter than the stamp is kept
      // whole; the expectation above has already reported it.
      std::string text = line.size() >= 24 ? line.substr(24) : line;
      if (!text.starts_with("PackageLoader find ")) texts.push_back(std::move(text));
    }
    // Emptied on each call, so a test can check its errors step by step.
    errors_.clear();
    return texts;
  }

  // Used mostly after failed loads, to show that the ready flag, the code and the texts all
  // survived.
  static void ExpectEnglish() {
    EXPECT_TRUE(Localization::Ready());
    EXPECT_EQ(Localization::LocaleCode(), "en");
    EXPECT_EQ(Localization::Get("Hello"), "Hello");
  }

  Pack::PackOptions options_{"1.0.0", "1.0.0.1", "WrnfTest1"};
  std::vector<std::string> errors_;
  std::vector<std::string> raised_;
  int listener_ = 0;
};

// "key" and "KEY" differ only in case, and "Only.en" has no counterpart in the Chinese file; this
// exposes folded keys and texts left over from a former locale.
const Pack::PackFile kEnglish{"Locales/en.json",
                              R"({"Hello": "Hello", "key": "small", "KEY": "capitals", "Only.en": "x"})"};
// Written with a byte-order mark, as some editors save it.
const Pack::PackFile kChinese{"Locales/zh-hans.json",
                              "\xEF\xBB\xBF{\"Hello\": \"\xE4\xBD\xA0\xE5\xA5\xBD\"}"};

TEST_F(LocalizationTest, StartsEmpty) {
  EXPECT_FALSE(Localization::Ready());
  EXPECT_EQ(Localization::LocaleCode(), std::nullopt);
  // Starts with a text, so the check below shows that a failed TryGet clears its output.
  std::optional<std::string> value = "stale";
  EXPECT_FALSE(Localization::TryGet("Hello", value));
  EXPECT_EQ(value, std::nullopt);
  EXPECT_EQ(Localization::Get("Hello"), std::nullopt);
  EXPECT_EQ(Localization::Get("Hello", 1), std::nullopt);
}

// The code goes into the path unchecked. An empty and an unset code give the same path, the one
// Reload asks for before any code is set.
TEST_F(LocalizationTest, LocaleFileNamesTheLogicalPath) {
  EXPECT_EQ(Localization::LocaleFile("en"), "Locales/en.json");
  EXPECT_EQ(Localization::LocaleFile("zh-hans"), "Locales/zh-hans.json");
  EXPECT_EQ(Localization::LocaleFile(""), "Locales/.json");
  EXPECT_EQ(Localization::LocaleFile(std::nullopt), "Locales/.json");
}

TEST_F(LocalizationTest, SettingACodeLoadsItsTextsAndRaisesWithThemInForce) {
  Ship({kEnglish, kChinese});

  Localization::SetLocaleCode("en");
  ExpectEnglish();
  EXPECT_THAT(raised_, ElementsAre("en:Hello"));
  // Keys are compared ordinally: case matters.
  EXPECT_EQ(Localization::Get("key"), "small");
  EXPECT_EQ(Localization::Get("KEY"), "capitals");
  EXPECT_EQ(Localization::Get("Key"), std::nullopt);
  std::optional<std::string> value;
  EXPECT_TRUE(Localization::TryGet("Only.en", value));
  EXPECT_EQ(value, "x");

  Localization::SetLocaleCode("zh-hans");
  EXPECT_EQ(Localization::LocaleCode(), "zh-hans");
  // The second entry already carries the Chinese text, so the byte-order mark did not stop the
  // parse and the new texts were in force when the event was raised.
  EXPECT_THAT(raised_, ElementsAre("en:Hello", "zh-hans:\xE4\xBD\xA0\xE5\xA5\xBD"));
  // The dictionary is replaced whole.
  EXPECT_FALSE(Localization::TryGet("Only.en", value));
  EXPECT_EQ(value, std::nullopt);
  EXPECT_THAT(TakeErrors(), IsEmpty());
}

// The package store asks for its tips texts through its look-up slot, which the first load fills.
TEST_F(LocalizationTest, ALoadedLocaleServesThePackageStoresTips) {
  // The slot is static and may still be filled from an earlier test; without this the null check
  // after the failed load would prove nothing.
  Package::PackageTips::SetLookup(nullptr);
  Ship({kEnglish});
  Localization::SetLocaleCode("fr");  // no such file: nothing is installed
  EXPECT_EQ(Package::PackageTips::GetLookup(), nullptr);

  Localization::SetLocaleCode("en");
  std::optional<std::string> tips;
  EXPECT_TRUE(Package::PackageTips::TryGet("Hello", tips));
  EXPECT_EQ(tips, "Hello");
  EXPECT_FALSE(Package::PackageTips::TryGet("Missing", tips));
  EXPECT_EQ(tips, std::nullopt);

  // An emptied store answers through the same slot with nothing.
  Localization::ResetForTests();
  EXPECT_FALSE(Package::PackageTips::TryGet("Hello", tips));
  // Passes the line logged for "fr" through the time stamp check.
  TakeErrors();
}

TEST_F(LocalizationTest, SettingTheLoadedCodeAgainReadsNothing) {
  Ship({kEnglish});
  Localization::SetLocaleCode("en");
  // With the packages gone from disk and memory, any read would log a failure.
  std::filesystem::remove_all(ShippedFolder() / "Packages");
  // Deleting the files is not enough: a package held in the loader's cache could still be served
  // without a sound.
  Package::PackageLoader::Reset();

  Localization::SetLocaleCode("en");
  // Looks at errors_ itself because TakeErrors would drop the loader's lines.
  EXPECT_THAT(errors_, IsEmpty());  // not even the loader's
  EXPECT_THAT(raised_, ElementsAre("en:Hello"));

  // Reload does read, fails, and keeps what it had.
  Localization::Reload();
  EXPECT_THAT(TakeErrors(), ElementsAre("Load locale file Locales/en.json failed"));
  EXPECT_THAT(raised_, ElementsAre("en:Hello"));
  ExpectEnglish();
}

TEST_F(LocalizationTest, ACodeWithoutLocaleFileLogsAndKeepsTheLocale) {
  Ship({kEnglish});

  // Before any locale: the store stays empty.
  Localization::SetLocaleCode("fr");
  EXPECT_THAT(TakeErrors(), ElementsAre("Load locale file Locales/fr.json failed"));
  EXPECT_FALSE(Localization::Ready());
  EXPECT_EQ(Localization::LocaleCode(), std::nullopt);

  Localization::SetLocaleCode("en");
  Localization::SetLocaleCode("fr");
  // A code that failed is not remembered as the current one, so asking for "fr" a second time
  // reads and logs again.
  EXPECT_THAT(TakeErrors(), ElementsAre("Load locale file Locales/fr.json failed"));
  ExpectEnglish();
  EXPECT_THAT(raised_, ElementsAre("en:Hello"));
}

TEST_F(LocalizationTest, ReloadReadsTheFileAgainAndRaisesAgain) {
  // Before any code is set the path has an empty code.
  Ship({kEnglish});
  Localization::Reload();
  EXPECT_THAT(TakeErrors(), ElementsAre("Load locale file Locales/.json failed"));
  EXPECT_FALSE(Localization::Ready());

  Localization::SetLocaleCode("en");
  Localization::Reload();
  // Unlike setting the same code twice, Reload raises even when the texts have not changed.
  EXPECT_THAT(raised_, ElementsAre("en:Hello", "en:Hello"));

  Ship({{"Locales/en.json", R"({"Hello": "Hi"})"}});
  // Makes the loader open the new package; with the cached one the last entry would be "en:Hello"
  // again.
  Package::PackageLoader::Reset();
  Localization::Reload();
  EXPECT_THAT(raised_, ElementsAre("en:Hello", "en:Hello", "en:Hi"));
  EXPECT_EQ(Localization::Get("key"), std::nullopt);
}

TEST_F(LocalizationTest, ALocaleTextThatIsNotAnObjectOfTextsChangesNothing) {
  // Each text fails as a whole: in the "Count" case the valid "Hello" before it must not be taken
  // over either. In the last case eight arrays inside the outer object make nine levels, one over
  // the limit, and that reason is given rather than the one about a value that is not a string.
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "not valid JSON"},
      {"{\"Hello\": \"Hi\"", "not valid JSON"},
      {"null", "not a JSON object"},
      {"[\"Hello\"]", "not a JSON object"},
      {"\"Hello\"", "not a JSON object"},
      {"{\"Hello\": \"Hi\", \"Count\": 3}", "the value of \"Count\" is not a string"},
      {"{\"Hello\": {\"Nested\": \"Hi\"}}", "the value of \"Hello\" is not a string"},
      {"{\"Hello\": [[[[[[[[\"Hi\"]]]]]]]], \"Bye\": \"Bye\"}", "nested deeper than 8 levels"},
  };
  std::vector<Pack::PackFile> files{kEnglish};
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Case i becomes code "bad0", "bad1" and so on, which ties each file to its expected reason.
    files.push_back({Localization::LocaleFile("bad" + std::to_string(i)), cases[i].text});
  }
  Ship(files);
  Localization::SetLocaleCode("en");

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    const std::string code = "bad" + std::to_string(i);

    Localization::SetLocaleCode(code);

    // A file that was found but rejected adds a reason after "failed: "; for a missing file the
    // line ends at "failed".
    EXPECT_THAT(TakeErrors(),
                ElementsAre("Load locale file Locales/" + code + ".json failed: " + cases[i].reason));
    ExpectEnglish();
  }
  EXPECT_THAT(raised_, ElementsAre("en:Hello"));
}

TEST_F(LocalizationTest, ANullValueIsAPresentKeyWithoutText) {
  Ship({{"Locales/en.json", R"({"Hello": "Hello", "Blank": null, "Pattern": "a{0}b"})"}});
  Localization::SetLocaleCode("en");

  EXPECT_THAT(TakeErrors(), IsEmpty());
  ExpectEnglish();
  std::optional<std::string> text = "stale";
  // The result tells whether the key exists, not whether it has a text: true here, with the output
  // cleared.
  EXPECT_TRUE(Localization::TryGet("Blank", text));
  EXPECT_EQ(text, std::nullopt);
  EXPECT_EQ(Localization::Get("Blank"), std::nullopt);
  EXPECT_EQ(Localization::Get("Blank", "x"), std::nullopt);
  EXPECT_EQ(Localization::Get("Blank", std::vector<std::string>{"x"}), std::nullopt);
  EXPECT_EQ(Localization::Get("Pattern", "x"), "axb");
}

TEST_F(LocalizationTest, ADamagedPackageLogsAndKeepsTheLocale) {
  // A code whose locale file lives in another package than the English one.
  std::string code;
  // Files can share a package, and damaging the English one would spoil the test. Tries "xa" to
  // "xz" and stops at the first code that resolves to another package.
  for (char c = 'a'; c <= 'z' && code.empty(); ++c) {
    const std::string candidate = std::string("x") + c;
    if (Package::PackageLoader::ResolvePackage(Localization::LocaleFile(candidate)) !=
        Package::PackageLoader::ResolvePackage(kEnglish.logicalPath)) {
      code = candidate;
    }
  }
  ASSERT_FALSE(code.empty());
  const std::string path = Localization::LocaleFile(code);
  Ship({kEnglish, {path, R"({"Hello": "Hi"})"}});
  Localization::SetLocaleCode("en");
  // Overwritten before the loader has been asked for this package, so no cached copy hides the
  // damage. The stream is a temporary, so it is flushed and closed at the end of the statement,
  // before the load below.
  std::ofstream(ShippedFolder() / "Packages" / Package::PackageLoader::ResolvePackage(path),
                std::ios::binary | std::ios::trunc)
      << "this is no enciphered zip archive";

  Localization::SetLocaleCode(code);

  const std::vector<std::string> errors = TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], StartsWith("Load locale file " + path + " failed: "));
  ExpectEnglish();
  EXPECT_THAT(raised_, ElementsAre("en:Hello"));
}

TEST_F(LocalizationTest, GetWithArgumentsFillsTheStoredPattern) {
  Ship({{"Locales/en.json",
         R"({"Between": "a{0}b", "Second": "a{1}b", "Padded": "[{0,-4}|{1,3}]", "Braces": "{{{0}}}"})"}});
  Localization::SetLocaleCode("en");

  EXPECT_EQ(Localization::Get("Between", "x"), "axb");
  // A negative width aligns left, a positive one right: "ab" fills four places as "ab  " and 7
  // fills three as "  7".
  EXPECT_EQ(Localization::Get("Padded", "ab", 7), "[ab  |  7]");
  // "{{{0}}}" reads as an escaped brace, the placeholder and another escaped brace, so 5 gives
  // "{5}".
  EXPECT_EQ(Localization::Get("Braces", 5), "{5}");
  // "a{1}b" asks for a second argument. The store lets the exception reach the caller, whereas a
  // missing key just gives no text, even with arguments.
  EXPECT_THROW(Localization::Get("Second", "x"), FormatError);
  EXPECT_EQ(Localization::Get("Missing", "x"), std::nullopt);
  // The same with the arguments as a list.
  const std::vector<std::string> args{"ab", "7"};
  EXPECT_EQ(Localization::Get("Padded", args), "[ab  |  7]");
  EXPECT_THROW(Localization::Get("Second", std::vector<std::string>{"x"}), FormatError);
  EXPECT_EQ(Localization::Get("Missing", args), std::nullopt);
  // The stored pattern itself is untouched.
  EXPECT_EQ(Localization::Get("Between"), "a{0}b");
}

}  // namespace
}  // namespace Wrenfel::Locale

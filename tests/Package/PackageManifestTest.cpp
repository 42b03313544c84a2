/*
 * Checks how manifest JSON becomes a PackageManifest and how package names are looked up and
 * validated. Parse either returns a manifest, with absent members left empty, or throws
 * PackageError for text of the wrong shape, size or depth. The package list keeps the order of the
 * text, which matters because it is a sequence of pairs and not a sorted map. Lookups go through
 * FindHash or through an index built from the manifest, and both must give the same answer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Package/PackageError.h"
#include "Package/PackageManifest.h"

namespace Wrenfel::Package {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Well-formed package names: forty characters, each a lower-case hex digit.
const std::string kA(40, 'a');
const std::string kB(40, 'b');
const std::string kC(40, 'c');

TEST(PackageManifestTest, ReadsMembersByNameAndKeepsPackageOrder) {
  // The names come in the order c, a, b, so a parser that sorted them would fail. The unknown
  // member "Extra" is skipped.
  const std::string text = R"({"Extra":[1,2],"PackageHash":{")" + kC + R"(":"33",")" + kA + R"(":"11",")" +
                           kB + R"(":"22"},"Version":"1.0.0.3","AppVersion":"1.0.0"})";
  const PackageManifest manifest = PackageManifest::Parse(text);
  EXPECT_EQ(manifest.AppVersion, "1.0.0");
  EXPECT_EQ(manifest.Version, "1.0.0.3");
  EXPECT_THAT(manifest.PackageHash, ElementsAre(Pair(kC, "33"), Pair(kA, "11"), Pair(kB, "22")));
  ASSERT_NE(manifest.FindHash(kA), nullptr);
  EXPECT_EQ(*manifest.FindHash(kA), "11");
  EXPECT_EQ(manifest.FindHash(std::string(40, 'd')), nullptr);

  // Writing and parsing again must lose nothing, the order of packages included.
  EXPECT_EQ(PackageManifest::Parse(manifest.Serialize()), manifest);
}

// The index answers as FindHash does: every listed name (the first entry of one given twice, as
// a manifest built by hand can have), and nothing for names it lacks, however full it is.
TEST(PackageManifestTest, TheIndexFindsWhatFindHashFinds) {
  for (const std::size_t count : {0u, 1u, 15u, 16u, 1000u}) {
    SCOPED_TRACE(count);
    PackageManifest manifest;
    for (std::size_t i = 0; i < count; ++i)
      manifest.PackageHash.emplace_back(std::to_string(i), "hash " + std::to_string(i));
    // A second entry for "0", which both lookups must ignore in favour of "hash 0".
    if (count > 0) manifest.PackageHash.emplace_back("0", "second");
    const PackageManifest::HashIndex index = manifest.IndexHashes();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = std::to_string(i);
      // This compares pointers, so both lookups must return the very same string inside the
      // manifest. The index therefore refers into the manifest, which has to stay alive and
      // unchanged while the index is used.
      ASSERT_EQ(PackageManifest::Find(index, name), manifest.FindHash(name)) << name;
      ASSERT_EQ(*PackageManifest::Find(index, name), "hash " + name);
      // Listed names are plain numbers, so one that starts with "x" is sure to be absent.
      EXPECT_EQ(PackageManifest::Find(index, "x" + name), nullptr);
    }
    EXPECT_EQ(PackageManifest::Find(index, ""), nullptr);
  }
}

TEST(PackageManifestTest, MissingOrNullMembersStayEmpty) {
  // A member that is null counts as absent, unlike a text that is null as a whole, which the
  // parser rejects.
  for (const char* text :
       {"{}", R"({"AppVersion":null,"Version":null,"PackageHash":null})", R"({"PackageHash":{}})"}) {
    SCOPED_TRACE(text);
    const PackageManifest manifest = PackageManifest::Parse(text);
    EXPECT_EQ(manifest.AppVersion, "");
    EXPECT_EQ(manifest.Version, "");
    EXPECT_TRUE(manifest.PackageHash.empty());
  }
}

TEST(PackageManifestTest, APackageGivenTwiceKeepsItsFirstPlaceAndLastValue) {
  // The values 1, 2 and 3 go to a, b and a again, so the result is a with 3, then b with 2. Parsed
  // manifests thus hold a name once; duplicates come only from manifests built by hand.
  const std::string text = R"({"PackageHash":{")" + kA + R"(":"1",")" + kB + R"(":"2",")" + kA + R"(":"3"}})";
  EXPECT_THAT(PackageManifest::Parse(text).PackageHash, ElementsAre(Pair(kA, "3"), Pair(kB, "2")));
}

TEST(PackageManifestTest, TextsThatAreNoManifestThrow) {
  // Covers empty text, a root that is no object, members of the wrong type, a hash that is no
  // string, a byte that is not valid UTF-8 and an object that is not closed.
  for (const char* text : {"", "not json", "null", "[]", "\"text\"", R"({"AppVersion":1.2})",
                           R"({"Version":["1"]})", R"({"PackageHash":[]})", R"({"PackageHash":{"x":5}})",
                           "{\"AppVersion\":\"\xff\"}", R"({"AppVersion":"1.0")"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(PackageManifest::Parse(text), PackageError);
  }
}

TEST(PackageManifestTest, OversizedOrDeeplyNestedTextsThrowInsteadOfTakingTheProcess) {
  // A value nested 100,000 deep with members after it (400 KB) once overflowed the stack.
  const std::string deep = R"({"Extra":)" + std::string(100000, '[') + std::string(100000, ']') +
                           R"(,"AppVersion":"1.0","Version":"1.0","PackageHash":{}})";
  // The wrapping adds 12 characters, so the text is 16777228 bytes long, just above the limit. It
  // is valid JSON otherwise, so that only its size can be the reason for the error.
  const std::string large = R"({"Extra":")" + std::string(PackageManifest::MaxBytes, 'x') + R"("})";
  struct Case {
    // Refers to one of the two strings above instead of copying megabytes; they outlive the loop.
    const std::string& text;
    const char* error;
  };
  for (const Case& c : {Case{deep, "Packages.manifest is nested deeper than 32 levels"},
                        Case{large, "Packages.manifest is larger than 16777216 bytes"}}) {
    try {
      // Reaching the line after this call means that nothing was thrown. EXPECT_THROW would not
      // do, because the message is compared as well.
      PackageManifest::Parse(c.text);
      ADD_FAILURE() << c.error;
    } catch (const PackageError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(PackageManifestTest, AHundredThousandPackagesAreReadInOrder) {
  constexpr int kPackages = 100000;
  // Pads with zeros to forty characters: name(7) is 39 zeros and a 7.
  auto name = [](int i) {
    std::string n = std::to_string(i);
    return std::string(40 - n.size(), '0') + n;
  };
  std::string text = R"({"AppVersion":"1.0","Version":"2.0","PackageHash":{)";
  for (int i = 0; i < kPackages; ++i) text += "\"" + name(i) + "\":\"" + std::to_string(i) + "\",";
  // Repeats entry 7 at the very end, and also closes the list after the last comma of the loop.
  text += "\"" + name(7) + R"(":"again"}})";
  const PackageManifest manifest = PackageManifest::Parse(text);
  // The repeated name must not add an entry, so the size stays at 100000.
  ASSERT_EQ(manifest.PackageHash.size(), static_cast<std::size_t>(kPackages));
  // Entry 7 carries the later value in its old place, and its neighbour 8 shows that nothing
  // moved.
  for (int i : {0, 7, 8, kPackages - 1}) {
    EXPECT_EQ(manifest.PackageHash[i].first, name(i));
    EXPECT_EQ(manifest.PackageHash[i].second, i == 7 ? "again" : std::to_string(i));
  }
}

TEST(PackageManifestTest, OnlyFortyLowerCaseHexDigitsNameAPackage) {
  EXPECT_TRUE(PackageManifest::IsPackageFileName(kA));
  EXPECT_TRUE(PackageManifest::IsPackageFileName("0123456789abcdef0123456789abcdef01234567"));
  // Several of these are exactly forty characters long, such as "../" with 37 letters or 39
  // letters with a slash or a zero byte, so a check of the length alone would accept them. The 'g'
  // is the first letter past the hex digits.
  for (const std::string& bad : {std::string(39, 'a'), std::string(41, 'a'), std::string(40, 'A'),
                                 std::string(40, 'g'), "../" + std::string(37, 'a'),
                                 std::string(39, 'a') + "/", std::string(), std::string(39, 'a') + '\0'}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(PackageManifest::IsPackageFileName(bad));
  }
}

}  // namespace
}  // namespace Wrenfel::Package

// Preferences: kinds, persistence, the atomic save and the set-aside of an unreadable file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Preferences.h"
#include "engine/core/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::Preferences;

// Gives the tests access to the preferences file itself, so they can plant content in it and
// inspect what a save or a failed read leaves on disk.
class PreferencesTest : public engine::testing::EngineTest {
 protected:
  fs::path File() const { return DataFolder() / Preferences::kFileName; }
  void WriteFile(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
  // Lists the copies of unreadable files. Only the start of the name is compared, because its
  // ending is not fixed here.
  std::vector<fs::path> SetAside() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(DataFolder()))
      if (entry.path().filename().string().rfind("preferences.json.unreadable-", 0) == 0)
        found.push_back(entry.path());
    return found;
  }
};

TEST_F(PreferencesTest, ValuesKeepTheirKindAcrossASaveAndAFreshRead) {
  Preferences::SetString("LocaleCode", "zh-hans");
  Preferences::SetInt("PreviewMode", 1);
  Preferences::SetFloat("Volume", 2.0f);  // a whole-number float stays a float
  // JSON has no number for infinity, so this value shows that the file format has another way to
  // keep it.
  Preferences::SetFloat("Odd", INFINITY);
  Preferences::SetString("Empty", "");
  ASSERT_TRUE(Preferences::Save());

  // Drops the values in memory, so the reads below have to come from the file.
  Preferences::Unload();
  EXPECT_EQ(Preferences::GetString("LocaleCode"), "zh-hans");
  EXPECT_EQ(Preferences::GetInt("PreviewMode"), 1);
  EXPECT_EQ(Preferences::GetFloat("Volume"), 2.0f);
  // There is no conversion between kinds: Volume holds 2.0 as a float, and asking for an int gives
  // the default passed in.
  EXPECT_EQ(Preferences::GetInt("Volume", -1), -1);  // read as another kind: the default
  EXPECT_TRUE(std::isinf(Preferences::GetFloat("Odd")));
  EXPECT_TRUE(Preferences::HasKey("Empty"));
  EXPECT_EQ(Preferences::GetString("Missing", "fallback"), "fallback");

  // Unsaved changes are not in the file.
  Preferences::DeleteKey("LocaleCode");
  // The deletion was made in memory only, so unloading without a save brings the stored value
  // back.
  Preferences::Unload();
  EXPECT_EQ(Preferences::GetString("LocaleCode"), "zh-hans");
}

TEST_F(PreferencesTest, ASaveWritesANewFileAndRenamesItIntoPlace) {
  Preferences::SetInt("a", 1);
  ASSERT_TRUE(Preferences::Save());
  // The inode number identifies the file behind the name. Writing in place would keep it; renaming
  // a new file over the old one changes it.
  struct stat before {};
  ASSERT_EQ(::stat(File().c_str(), &before), 0);
  // Anyone who opened the old file keeps reading the old content.
  std::ifstream old(File());

  Preferences::SetInt("a", 2);
  ASSERT_TRUE(Preferences::Save());
  struct stat after {};
  ASSERT_EQ(::stat(File().c_str(), &after), 0);
  // The stream opened above keeps the old inode in use, so its number cannot be given to the new
  // file and make the two look equal.
  EXPECT_NE(before.st_ino, after.st_ino);
  // Read only now, after the second save, to show that the open stream still sees the value 1.
  std::string oldText((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_NE(oldText.find("\"int\": 1"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(DataFolder()))
    EXPECT_EQ(entry.path().filename(), Preferences::kFileName) << "left behind: " << entry.path();
}

TEST_F(PreferencesTest, AFailedSaveIsReportedAndKeepsTheValuesInMemory) {
  engine::testing::ConsoleCapture console;
  fs::path blocker = DataFolder() / "not-a-folder";
  std::ofstream(blocker) << "x";
  // The data folder is placed below an ordinary file, so it cannot be created and the save has to
  // fail.
  engine::Application::SetDataFolder((blocker / "data").string());
  Preferences::SetInt("kept", 7);
  EXPECT_FALSE(Preferences::Save());
  EXPECT_EQ(console.Count(engine::LogType::Error, "Preferences could not be saved"), 1u);
  // The failed save must not clear the values, so a later save can still store them.
  EXPECT_EQ(Preferences::GetInt("kept"), 7);
}

// Plants three kinds of broken file in turn. Each must be moved aside with its bytes unchanged,
// and entries that can be read are still used.
TEST_F(PreferencesTest, AnUnreadableFileIsSetAsideWithAWarningNotLost) {
  struct Case {
    const char* what;
    const char* text;
    const char* keptKey;  // a value that could still be read, or nullptr
  };
  const Case cases[] = {
      {"not JSON", "{\"format\": 1, \"values\": {", nullptr},
      {"another shape", "[1, 2, 3]", nullptr},
      {"an entry of an unknown kind",
       R"({"format": 1, "values": {"good": {"int": 5}, "bad": {"list": [1]}}})", "good"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one data folder, so copies from the previous case are removed to keep the
    // count of one below meaningful.
    for (const auto& p : SetAside()) fs::remove(p);
    WriteFile(c.text);
    // Without this the values already loaded would be used and the new file never read.
    Preferences::Unload();
    engine::testing::ConsoleCapture console;

    // This first read is what loads the file, so the warning and the set-aside copy can only be
    // checked after it.
    if (c.keptKey)
      EXPECT_EQ(Preferences::GetInt(c.keptKey), 5);
    else
      EXPECT_FALSE(Preferences::HasKey("good"));
    EXPECT_EQ(console.Count(engine::LogType::Warning, "unreadable"), 1u);
    auto aside = SetAside();
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0], std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The copy holds the original bytes, so its content can still be recovered by hand.
    EXPECT_EQ(kept, c.text);
    // The file was moved and not copied: nothing is left under the normal name until the next
    // save.
    EXPECT_FALSE(fs::exists(File()));

    // The next save starts a clean file; the set-aside copy stays.
    ASSERT_TRUE(Preferences::Save());
    EXPECT_EQ(SetAside().size(), 1u);
  }
}

}  // namespace

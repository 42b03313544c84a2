/*
 * Drives the extraction tasks frame by frame against a shipped layout and checks what arrives in
 * the data folder. A test ships files through Pack::WriteLayout, starts a task on a host
 * component, and either steps the engine itself or lets Run do it. Listeners installed in SetUp
 * gather progress values, tips and info lines, so whole sequences can be compared as well as
 * files. The lock file ties the cases together: it is there before the manifest is copied, goes
 * away after a complete extraction and stays after a failed one. The gathered lists only grow, so
 * looping tests clear those they compare.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Locale/Localization.h"
#include "Package/PackageExtractor.h"
#include "Package/PackageNotify.h"
#include "PackageTestSupport.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"

namespace Wrenfel::Package {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Adds nothing to Component; it exists so that the tests have something to call StartTask on.
class Host : public engine::Component {};

// Adds to the package store fixture a host for tasks and a record of what the extraction reports.
class PackageExtractorTest : public testing::PackageStoreTest {
 protected:
  void SetUp() override {
    PackageStoreTest::SetUp();
    // The extraction compares this version with the AppVersion of the local manifest, and writes
    // it into the lock file.
    engine::Application::SetVersion(testing::kOptions.appVersion);
    host_ = engine::Object::Create("host")->AddComponent<Host>();
    PackageNotify::OnProgressChanged.Add([this](float p) { progress_.push_back(p); });
    PackageNotify::OnTipsChanged.Add([this](const std::optional<std::string>& t, bool e) {
      tips_.push_back({t, e});
    });
    infoListener_ =
        engine::Console::AddListener([this](const std::string& m, const std::string&, engine::LogType type) {
          // Other log types are left out, so infos_ can be searched for plain progress lines
          // without meeting errors.
          if (type == engine::LogType::Log) infos_.push_back(Strip(m));
        });
  }
  // The console listener captures this fixture, so it has to be gone before the fixture is
  // destroyed.
  void TearDown() override {
    engine::Console::RemoveListener(infoListener_);
    PackageStoreTest::TearDown();
  }

  // Writes the layout that the extraction reads from. The returned summary holds the manifest,
  // parsed and as text, against which the extracted copy is compared.
  Pack::PackSummary Ship(const std::vector<Pack::PackFile>& files) {
    return Pack::WriteLayout(files, testing::kOptions, ShippedFolder());
  }
  // Files(2) gives "Data/f0.txt" holding "file 0" and "Data/f1.txt" holding "file 1". Several
  // files may share a package, so tests take the number of packages from the manifest and not from
  // count.
  static std::vector<Pack::PackFile> Files(int count) {
    std::vector<Pack::PackFile> files;
    for (int i = 0; i < count; ++i)
      files.push_back({"Data/f" + std::to_string(i) + ".txt", "file " + std::to_string(i)});
    return files;
  }
  // Runs the task to its end; the number of frames it took.
  int Run(engine::Task<> task, int limit = 100) {
    // StartTask already runs the task up to its first wait. A task that finishes there skips the
    // loop below, and the result is 0 frames.
    engine::TaskHandle handle = host_->StartTask(std::move(task));
    int frames = 0;
    // The limit turns a task that does not end into a failed expectation below instead of a
    // hanging test run.
    while (!handle.Done() && frames < limit) {
      engine::Engine::Step();
      ++frames;
    }
    // This holds for failed extractions too: they log an error and let the task complete, so
    // callers must look at errors_ to tell the two apart.
    EXPECT_TRUE(handle.Completed());
    return frames;
  }
  // While this file exists the data folder counts as not extracted, whatever its manifest says.
  fs::path Lock() const { return DataFolder() / "Packages.lock"; }
  // Every package of the shipped manifest is in the data folder, byte for byte.
  void ExpectExtracted(const Pack::PackSummary& shipped) {
    EXPECT_FALSE(fs::exists(Lock()));
    EXPECT_EQ(ReadFile(DataFolder() / "Packages.manifest"), shipped.manifestText);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(DataFolder() / "Packages")) {
      ++files;
      const std::string name = entry.path().filename().string();
      // A file that the manifest does not list fails here, which is how leftovers in the package
      // folder are noticed. The assertion leaves this helper only; the calling test goes on.
      ASSERT_NE(shipped.manifest.FindHash(name), nullptr) << name;
      EXPECT_EQ(ReadFile(entry.path()), ReadFile(ShippedFolder() / "Packages" / name));
    }
    // Each file found was listed, so equal counts mean that no listed package is missing either.
    EXPECT_EQ(files, shipped.manifest.PackageHash.size());
    // The extraction also has to leave the manifest in force for the loader, not just on disk.
    EXPECT_EQ(PackageLoader::PackageManifest, shipped.manifest);
  }
  // The progress values of a full extraction of n packages: the start, one step for each package,
  // then a closing 1. For n = 3 that is about 0.2, 0.467, 0.733, 1.0 and 1.0, so n + 2 values.
  static std::vector<float> Steps(size_t n) {
    // Summed up in float with the same expression at each step, because the tests compare the
    // values exactly; computing 0.2 + k * 0.8 / n directly could differ in the last bits.
    std::vector<float> expected{0.2f};
    for (size_t k = 0; k < n; ++k)
      expected.push_back(expected.back() + (1.0f / static_cast<float>(n)) * 0.8f);
    expected.push_back(1.0f);
    return expected;
  }

  // Set in SetUp and not deleted here.
  Host* host_ = nullptr;
  // Each value raised, in order, repeated values included.
  std::vector<float> progress_;
  // The text, unset when there is none, and the error flag of each tips change.
  std::vector<std::pair<std::optional<std::string>, bool>> tips_;
  std::vector<std::string> infos_;
  int infoListener_ = 0;
};

TEST_F(PackageExtractorTest, FirstRunCopiesTheManifestThenOnePackagePerFrame) {
  const auto shipped = Ship(Files(8));
  const size_t n = shipped.manifest.PackageHash.size();
  // With fewer packages the frame by frame loop below would prove little; eight files may fall
  // into fewer than eight packages.
  ASSERT_GT(n, 2u);

  // Started without Run, because the state after each single frame is checked.
  engine::TaskHandle handle = host_->StartTask(PackageExtractor::ExtractPackage());
  // At once: the lock, the tips, 0.2 and the manifest copy.
  EXPECT_EQ(ReadFile(Lock()), "1.4.2");
  EXPECT_THAT(progress_, ElementsAre(0.2f));
  ASSERT_EQ(tips_.size(), 1u);
  EXPECT_EQ(tips_[0], std::make_pair(std::optional<std::string>(), false));  // no locale loaded
  EXPECT_TRUE(fs::exists(DataFolder() / "Packages.manifest"));
  // The manifest is on disk but not yet in force; that happens in the first frame.
  EXPECT_FALSE(PackageLoader::PackageManifest);

  // Frame k copies package k and steps the progress for package k - 1.
  for (size_t k = 1; k <= n; ++k) {
    engine::Engine::Step();
    EXPECT_EQ(PackageLoader::PackageManifest, shipped.manifest);
    // Counts every entry in the folder, so a temporary file left beside the packages would fail
    // the check as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(DataFolder() / "Packages"), fs::directory_iterator()),
              static_cast<long>(k));
    // After frame 1 there is still just the 0.2, and after frame n there are n values. The step
    // for the last package is still to come, so the lock must still exist.
    EXPECT_EQ(progress_.size(), k);
    EXPECT_TRUE(fs::exists(Lock()));
  }
  // One more frame adds the last package's step and the closing 1.0, which brings the n values to
  // the n + 2 of Steps(n), and removes the lock.
  engine::Engine::Step();
  EXPECT_TRUE(handle.Completed());
  EXPECT_THAT(progress_, ElementsAreArray(Steps(n)));
  ExpectExtracted(shipped);

  std::vector<std::string> extracts{"Extract Packages.manifest"};
  for (const auto& [name, hash] : shipped.manifest.PackageHash)
    extracts.push_back("Extract Packages/" + name);
  // A superset, since other info lines, such as the one for the tips, are logged too.
  EXPECT_THAT(infos_, ::testing::IsSupersetOf(extracts));
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(PackageExtractorTest, ASecondRunOfTheSameAppVersionCopiesNothing) {
  const auto shipped = Ship(Files(3));
  Run(PackageExtractor::ExtractPackage());
  progress_.clear();
  infos_.clear();
  // Cleared so that the check below proves that the skipping run puts the local manifest in force
  // by itself.
  PackageLoader::PackageManifest.reset();
  // With no shipped files left, an attempt to copy anything would show up as an error.
  fs::remove_all(ShippedFolder());

  EXPECT_EQ(Run(PackageExtractor::ExtractPackage()), 0);  // done within its first step
  EXPECT_THAT(infos_, Contains("AppVersion 1.4.2 match, skip extract package"));
  // No 0.2 comes first: the skipping run reports just the end.
  EXPECT_THAT(progress_, ElementsAre(1.0f));
  EXPECT_EQ(PackageLoader::PackageManifest, shipped.manifest);
  EXPECT_THAT(errors_, IsEmpty());
}

// Every data folder state but "extracted for this app version" runs the full extraction, which
// also clears whatever else the package folder held.
TEST_F(PackageExtractorTest, AnyOtherDataFolderStateExtractsInFull) {
  const auto shipped = Ship(Files(3));
  // The percent sign marks the place of the version. withAppVersion("1.4.1") gives a manifest with
  // "AppVersion":"1.4.1" and no packages.
  const std::string manifestOf = R"({"AppVersion":"%","Version":"1.0.0.1","PackageHash":{}})";
  auto withAppVersion = [&](const std::string& version) {
    std::string text = manifestOf;
    return text.replace(text.find('%'), 1, version);
  };
  const struct {
    const char* what;
    std::string localManifest;  // empty: none
    bool lock;
    // True where the local manifest cannot give a version, which adds one error line but does not
    // stop the extraction.
    bool unusable;  // logged as such
  } cases[] = {
      {"first run", "", false, false},
      {"lock left behind with a matching manifest", withAppVersion("1.4.2"), true, false},
      {"another app version", withAppVersion("1.4.1"), false, false},
      {"1.4.2.0 is not 1.4.2", withAppVersion("1.4.2.0"), false, false},
      {"manifest that is not JSON", "{not json", false, true},
      {"manifest without AppVersion", R"({"Version":"1.0"})", false, true},
      {"AppVersion that is no version", withAppVersion("one.two"), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(DataFolder());
    fs::create_directories(DataFolder() / "Packages");
    // Neither this file nor the next is in the shipped manifest, so ExpectExtracted fails if the
    // extraction leaves one of them behind.
    WriteFile(DataFolder() / "Packages" / (std::string(40, 'e') + ".tmp"), "left by an update");
    WriteFile(DataFolder() / "Packages" / "stray", "not listed");
    if (!c.localManifest.empty()) WriteFile(DataFolder() / "Packages.manifest", c.localManifest);
    // The lock holds the current app version, and the manifest matches too, yet the mere presence
    // of the lock forces a full run.
    if (c.lock) WriteFile(Lock(), "1.4.2");
    errors_.clear();
    progress_.clear();

    Run(PackageExtractor::ExtractPackage());
    ExpectExtracted(shipped);
    // A full run reports the same sequence whatever state it started from.
    EXPECT_THAT(progress_, ElementsAreArray(Steps(shipped.manifest.PackageHash.size())));
    if (c.unusable) {
      EXPECT_THAT(errors_, ElementsAre(StartsWith("ExtractPackage: local Packages.manifest is unusable")));
    } else {
      EXPECT_THAT(errors_, IsEmpty());
    }
  }
}

TEST_F(PackageExtractorTest, AnEmptyPackageSetCopiesOnlyTheManifest) {
  // With no packages the single frame goes by after the manifest copy, and Steps(0) shrinks to 0.2
  // and 1.0. The package folder is not even created.
  const auto shipped = Ship({});
  EXPECT_EQ(Run(PackageExtractor::ExtractPackage()), 1);
  EXPECT_THAT(progress_, ElementsAre(0.2f, 1.0f));
  EXPECT_FALSE(fs::exists(Lock()));
  EXPECT_EQ(ReadFile(DataFolder() / "Packages.manifest"), shipped.manifestText);
  EXPECT_FALSE(fs::exists(DataFolder() / "Packages"));
}

TEST_F(PackageExtractorTest, BadShippedFilesEndTheExtractionWithAnErrorAndKeepTheLock) {
  // Forty times 'a' is a well-formed package name, so this entry passes the name check and fails
  // at the copy.
  const std::string missing(40, 'a');
  const struct {
    const char* what;
    // Spoils the freshly written shipped folder before the extraction starts.
    std::function<void(const fs::path& shipped)> damage;
    std::string error;
  } cases[] = {
      {"no shipped manifest", [](const fs::path& shipped) { fs::remove(shipped / "Packages.manifest"); },
       "ExtractPackage failed: no Packages.manifest was extracted"},
      {"shipped manifest that is not JSON",
       [](const fs::path& shipped) { WriteFile(shipped / "Packages.manifest", "<html>"); },
       "ExtractPackage failed: Packages.manifest is not JSON"},
      {"manifest naming a package that is not shipped",
       [&](const fs::path& shipped) {
         WriteFile(shipped / "Packages.manifest",
                   R"({"AppVersion":"1.4.2","Version":"1","PackageHash":{")" + missing + R"(":"0"}})");
       },
       "ExtractPackage failed: package " + missing + " was not extracted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(DataFolder());
    // The damage of the previous case has to go, so each case ships its files anew.
    fs::remove_all(ShippedFolder());
    Ship(Files(2));
    c.damage(ShippedFolder());
    errors_.clear();
    Run(PackageExtractor::ExtractPackage());
    ASSERT_FALSE(errors_.empty());
    // Only the last line is compared; the step that failed may have logged its own error before
    // it.
    EXPECT_EQ(errors_.back(), c.error);
    EXPECT_TRUE(fs::exists(Lock()));  // the next start extracts again
    EXPECT_FALSE(fs::exists(DataFolder() / "Packages" / missing));
    // Neither the final name nor the one with the ".extract" ending may remain, or a partial copy
    // could later be taken for a package.
    EXPECT_FALSE(fs::exists(DataFolder() / "Packages" / (missing + ".extract")));
  }
}

// A manifest must not be able to point outside the package folder.
TEST_F(PackageExtractorTest, APackageNameThatIsNotFortyHexDigitsIsRefused) {
  const auto shipped = Ship(Files(1));
  // One file makes one package, so the first entry is the only valid name in the manifest written
  // below.
  const std::string good = shipped.manifest.PackageHash.at(0).first;
  fs::create_directories(DataFolder());
  WriteFile(DataFolder() / "victim", "keep me");
  // Seen from the "Packages" folder, "../victim" names this file on the shipped side and the other
  // one on the data side. A copy would therefore succeed and change "keep me".
  WriteFile(ShippedFolder() / "victim", "overwritten");
  WriteFile(ShippedFolder() / "Packages.manifest",
            R"({"AppVersion":"1.4.2","Version":"1","PackageHash":{"../victim":"0",")" + good +
                R"(":"0","ABCDEF0123456789ABCDEF0123456789ABCDEF01":"0"}})");
  Run(PackageExtractor::ExtractPackage());
  EXPECT_EQ(ReadFile(DataFolder() / "victim"), "keep me");
  EXPECT_TRUE(fs::exists(DataFolder() / "Packages" / good));
  // A refused name is skipped with an error and does not fail the run, so the lock is removed as
  // after a good extraction.
  EXPECT_FALSE(fs::exists(Lock()));
  // Exactly two errors: the good package's digest "0" matches nothing, but the extraction does not
  // compare digests.
  EXPECT_THAT(
      errors_,
      ElementsAre(HasSubstr("refused the package name \"../victim\""),
                  HasSubstr("refused the package name \"ABCDEF0123456789ABCDEF0123456789ABCDEF01\"")));
  // The two refused names still take their progress steps, so three entries give Steps(3).
  EXPECT_THAT(progress_, ElementsAreArray(Steps(3)));
}

TEST_F(PackageExtractorTest, ALockThatCannotBeWrittenEndsTheExtraction) {
  Ship(Files(1));
  fs::create_directories(Lock());  // a folder where the lock file goes
  Run(PackageExtractor::ExtractPackage());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_THAT(errors_[0], StartsWith("ExtractPackage failed: "));
  // The lock is written before the first progress value and before the manifest copy, so neither
  // of them happened.
  EXPECT_THAT(progress_, IsEmpty());
  EXPECT_FALSE(fs::exists(DataFolder() / "Packages.manifest"));
}

// The launcher's order: copy the locale's package alone, load the locale, then the game modules
// extract; the tips come from the locale and the locale package opened before stays in memory.
TEST_F(PackageExtractorTest, TipsComeFromTheLoadedLocale) {
  auto files = Files(3);
  files.push_back({"Locales/en.json", R"({"ExtractPackage":"Unpacking the game data"})"});
  const auto shipped = Ship(files);
  const std::string localePackage = PackageLoader::ResolvePackage(Locale::Localization::LocaleFile("en"));
  // The path is relative to the shipped folder, and the copy lands at the same relative path in
  // the data folder.
  Run(PackageExtractor::ExtractFile("Packages/" + localePackage));
  ASSERT_TRUE(fs::exists(DataFolder() / "Packages" / localePackage));
  Locale::Localization::SetLocaleCode("en");
  ASSERT_TRUE(Locale::Localization::Ready());

  Run(PackageExtractor::ExtractPackage());
  // Copying the single file and loading the locale raised no tips; this one comes from the full
  // extraction.
  ASSERT_EQ(tips_.size(), 1u);
  EXPECT_EQ(tips_[0], std::make_pair(std::optional<std::string>("Unpacking the game data"), false));
  EXPECT_THAT(infos_, Contains("Unpacking the game data"));
  ExpectExtracted(shipped);
  Locale::Localization::Reload();
  EXPECT_EQ(Locale::Localization::Get("ExtractPackage"), "Unpacking the game data");
}

}  // namespace
}  // namespace Wrenfel::Package

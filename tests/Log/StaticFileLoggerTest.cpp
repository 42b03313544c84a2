/*
 * Checks a logger that gathers lines in memory and writes them out as a single zip entry. Open
 * chooses the target path and the entry name, and Dump writes the whole buffer to that path
 * without emptying it, so lines logged before Open or before an earlier Dump still appear. The
 * tests read the result back with libzip, independently of the logger. Each test works in a
 * temporary folder of its own, which is removed before and after it.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Log/Log.h"
#include "Log/StaticFileLogger.h"
#include "engine/core/Console.h"
#include "engine/core/TestSupport.h"

namespace Wrenfel {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string content;
  bool deflated;
};

// Every entry of the zip file at path; fails the test if it is not a readable zip.
std::vector<Entry> ReadZip(const fs::path& path) {
  int error = 0;
  // The deleter closes the archive on every way out of the function, including the early return
  // below.
  std::unique_ptr<zip_t, int (*)(zip_t*)> archive(zip_open(path.c_str(), ZIP_RDONLY, &error), zip_close);
  // ASSERT cannot be used in a function that returns a value, so the failure is recorded here and
  // the null check below ends the work.
  EXPECT_NE(archive, nullptr) << "zip_open error " << error;
  std::vector<Entry> entries;
  if (!archive) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive.get(), i, 0, &st);
    std::string content(st.size, '\0');
    zip_file_t* file = zip_fopen_index(archive.get(), i, 0);
    zip_fread(file, content.data(), st.size);
    zip_fclose(file);
    entries.push_back({st.name, content, st.comp_method == ZIP_CM_DEFLATE});
  }
  return entries;
}

class StaticFileLoggerTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Console::SetEcho(false);
    // The test's name is part of the path, so tests do not see each other's files. The folder is
    // removed but not created: tests rely on Open to make it or create it themselves.
    dir_ = fs::temp_directory_path() /
           ("wrenfel-sfl-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
  }
  void TearDown() override {
    engine::Console::SetEcho(true);
    fs::remove_all(dir_);
    EngineTest::TearDown();
  }
  fs::path dir_;
};

TEST_F(StaticFileLoggerTest, DumpWritesOneDeflatedEntryWithEveryLine) {
  StaticFileLogger logger;
  const fs::path zip = dir_ / "a" / "b" / "log.zip";
  logger.Open(zip.string(), "session");
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b"));
  EXPECT_FALSE(fs::exists(zip));  // Open writes nothing
  EXPECT_EQ(logger.LogFile(), zip.string());

  // Neither the level nor a timestamp is added at this point, and braces stay as they are; each
  // message just gains a line break.
  logger.WriteLog(LogLevel::Debug, "first {0}");
  logger.WriteLog("二行目");
  logger.Dump();
  auto entries = ReadZip(zip);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "session.log");
  EXPECT_EQ(entries[0].content, "first {0}\n二行目\n");

  logger.WriteLog(LogLevel::Fatal, "third");
  logger.Dump();  // replaces the file and still holds the first lines
  entries = ReadZip(zip);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].content, "first {0}\n二行目\nthird\n");
}

TEST_F(StaticFileLoggerTest, LongLogIsDeflated) {
  StaticFileLogger logger;
  logger.Open((dir_ / "long.zip").string(), "long");
  std::string expected;
  // A thousand nearly equal lines compress well, and this is the one test that looks at the
  // entry's compression method.
  for (int i = 0; i < 1000; ++i) {
    const std::string line = "2024-05-01T08:03:09.045 line " + std::to_string(i);
    logger.WriteLog(LogLevel::Info, line);
    expected += line + "\n";
  }
  logger.Dump();
  auto entries = ReadZip(dir_ / "long.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].content, expected);
  EXPECT_TRUE(entries[0].deflated);
}

// An empty buffer still produces an archive with a named entry, not a missing file or an empty
// zip.
TEST_F(StaticFileLoggerTest, EmptyLogDumpsAnEmptyEntry) {
  StaticFileLogger logger;
  logger.Open((dir_ / "empty.zip").string(), "e");
  logger.Dump();
  auto entries = ReadZip(dir_ / "empty.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "e.log");
  EXPECT_EQ(entries[0].content, "");
}

TEST_F(StaticFileLoggerTest, DumpReplacesAFileThatIsNoZip) {
  fs::create_directories(dir_);
  // Dump must overwrite these bytes; opening the file as an archive to update would fail on them.
  std::ofstream(dir_ / "old.zip") << "not a zip at all";
  StaticFileLogger logger;
  logger.Open((dir_ / "old.zip").string(), "x");
  logger.WriteLog("line");
  logger.Dump();
  auto entries = ReadZip(dir_ / "old.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].content, "line\n");
}

TEST_F(StaticFileLoggerTest, AddedWithoutLevelReceivesEveryLevel) {
  auto logger = std::make_shared<StaticFileLogger>();
  // The logger joins Log before it has a target, so both lines wait in the buffer until Open and
  // Dump.
  Log::AddLogger(logger);
  Log::SetClockForTests([] { return std::chrono::system_clock::time_point{}; });
  Log::Debug("d");
  Log::Fatal("f");
  logger->Open((dir_ / "l.zip").string(), "l");
  logger->Dump();
  EXPECT_EQ(ReadZip(dir_ / "l.zip").at(0).content, "1970-01-01T00:00:00.000 d\n1970-01-01T00:00:00.000 f\n");
}

TEST_F(StaticFileLoggerTest, CloseAndDisposeLeaveTheLoggerWorking) {
  auto logger = std::make_shared<StaticFileLogger>();
  Log::AddLogger(logger);
  logger->Open((dir_ / "c.zip").string(), "c");
  Log::Info("before");
  logger->Close();
  logger->Dispose();
  Log::Info("after");
  logger->Dump();
  const std::string content = ReadZip(dir_ / "c.zip").at(0).content;
  // This test runs without a fixed clock, so it searches for the message with the blank that ends
  // the stamp instead of comparing whole lines.
  EXPECT_NE(content.find(" before\n"), std::string::npos);
  EXPECT_NE(content.find(" after\n"), std::string::npos);
}

// A subclass that holds something of its own releases it in its Dispose(bool) override.
class ReleasingLogger : public StaticFileLogger {
 public:
  std::vector<bool> calls;

 protected:
  // Records the flag, then hands on to the base so that its own release still runs.
  void Dispose(bool disposing) override {
    calls.push_back(disposing);
    StaticFileLogger::Dispose(disposing);
  }
};

TEST_F(StaticFileLoggerTest, DisposeAndCloseReachADerivedDisposeWithTrue) {
  ReleasingLogger releasing;
  // The override in the derived class hides the Dispose overload without parameters, so the calls
  // go through a base reference.
  StaticFileLogger& logger = releasing;
  logger.Dispose();
  logger.Close();
  EXPECT_EQ(releasing.calls, (std::vector<bool>{true, true}));
}

TEST_F(StaticFileLoggerTest, DumpBeforeOpenFailsAndWritesNothing) {
  StaticFileLogger logger;
  logger.WriteLog("kept");
  // A failed Dump keeps the buffer, which is why the line turns up once a target has been opened.
  EXPECT_THROW(logger.Dump(), std::logic_error);
  EXPECT_FALSE(fs::exists(dir_));
  logger.Open((dir_ / "later.zip").string(), "later");
  logger.Dump();
  EXPECT_EQ(ReadZip(dir_ / "later.zip").at(0).content, "kept\n");
}

TEST_F(StaticFileLoggerTest, OpenFailuresKeepThePreviousTarget) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  StaticFileLogger logger;
  logger.Open((dir_ / "good.zip").string(), "good");
  // "file" is a regular file, so no folder can exist at or below it. The first path would need a
  // folder created inside it, and the second has the file itself as its parent.
  EXPECT_THROW(logger.Open((dir_ / "file" / "sub" / "x.zip").string(), "bad"), fs::filesystem_error);
  EXPECT_THROW(logger.Open((dir_ / "file" / "x.zip").string(), "bad"), fs::filesystem_error);
  EXPECT_THROW(logger.Open("bare.zip", "bad"), fs::filesystem_error);  // no folder part
  EXPECT_EQ(logger.LogFile(), (dir_ / "good.zip").string());
  logger.WriteLog("x");
  logger.Dump();
  // The entry name is checked as well as the path, since a failed Open must leave both unchanged.
  EXPECT_EQ(ReadZip(dir_ / "good.zip").at(0).name, "good.log");
}

TEST_F(StaticFileLoggerTest, DumpIntoAFolderThatVanishedFailsAndKeepsTheBuffer) {
  StaticFileLogger logger;
  logger.Open((dir_ / "gone" / "x.zip").string(), "x");
  logger.WriteLog("line");
  fs::remove_all(dir_ / "gone");
  // Dump does not recreate the folder; Open did that once. After the folder is back, the second
  // Dump succeeds without a new Open and still holds the line.
  EXPECT_ANY_THROW(logger.Dump());
  fs::create_directories(dir_ / "gone");
  logger.Dump();
  EXPECT_EQ(ReadZip(dir_ / "gone" / "x.zip").at(0).content, "line\n");
}

}  // namespace
}  // namespace Wrenfel

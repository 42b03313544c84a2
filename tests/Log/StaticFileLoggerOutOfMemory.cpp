// A test program of its own: it replaces the global allocator so that allocations of at least
// a chosen size fail, which is how the logger's buffer meets exhausted memory.
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "Log/StaticFileLogger.h"

namespace {
std::atomic<std::size_t> failFrom{0};  // 0: never fail

void* Allocate(std::size_t size) {
  std::size_t limit = failFrom.load();
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace Wrenfel {
namespace {

namespace fs = std::filesystem;

TEST(StaticFileLoggerOutOfMemoryTest, FailedAppendStopsBufferingForGoodAndKeepsEarlierLines) {
  StaticFileLogger logger;
  logger.WriteLog("before");
  const std::string huge(1 << 20, 'x');
  failFrom = 1 << 19;
  logger.WriteLog(huge);  // swallowed
  failFrom = 0;
  logger.WriteLog("after");  // dropped: the logger has stopped writing

  const fs::path dir = fs::temp_directory_path() / "wrenfel-sfl-oom";
  fs::remove_all(dir);
  logger.Open((dir / "oom.zip").string(), "oom");
  logger.Dump();

  int error = 0;
  zip_t* archive = zip_open((dir / "oom.zip").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  zip_file_t* file = zip_fopen_index(archive, 0, 0);
  char content[64] = {};
  zip_int64_t read = zip_fread(file, content, sizeof content);
  zip_fclose(file);
  zip_close(archive);
  fs::remove_all(dir);
  EXPECT_EQ(std::string(content, static_cast<std::size_t>(read)), "before\n");
}

}  // namespace
}  // namespace Wrenfel

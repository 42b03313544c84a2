#pragma once
// Shared by the HTTP client tests: a fixture that resets the client, a stand-in frame loop that
// pumps it, and a scratch folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "engine/core/TestSupport.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "tools/server/LoopbackServer.h"

namespace httptest {

using Clock = std::chrono::steady_clock;

// Pumps as a frame loop would (about one frame per millisecond) until done() or the limit.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    engine::HttpClient::Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Sends the request and pumps until it is done; returns the seconds it took.
inline double Complete(engine::HttpRequest& request) {
  auto start = Clock::now();
  request.Send();
  EXPECT_TRUE(PumpUntil([&] { return request.IsDone(); })) << request.Url();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that differ at every position, so a shifted or cut copy shows.
inline std::string Pattern(std::size_t size, unsigned seed = 1) {
  std::string out(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// Compares bodies by size and first differing offset, so a failure does not print megabytes.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; first difference at offset " << at;
}

class HttpTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("wrenfel-http-") + info->test_suite_name() + "-" + info->name() + "-" +
                       std::to_string(::getpid());
    for (auto& c : name) {
      if (c == '/') c = '_';
    }
    scratch_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
    EngineTest::TearDown();
  }
  const std::filesystem::path& Scratch() const { return scratch_; }

 private:
  std::filesystem::path scratch_;
};

// A loopback server with "/big.bin" (kBigSize bytes of Pattern) and "/empty.bin", started.
template <std::size_t kBigSize>
class ServedFilesTest : public HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    server_.AddFile("/big.bin", Pattern(kBigSize));
    server_.AddFile("/empty.bin", "");
    server_.Start();
  }
  testserver::LoopbackServer server_;
};

}  // namespace httptest

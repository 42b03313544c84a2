/*
 * Gives the reader tests their input, as a stream over bytes in memory or as a temporary file.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tabledata/DataReader.h"
#include "tabledata/MemoryStream.h"

namespace quillet::testing {

inline std::shared_ptr<MemoryStream> StreamOf(std::vector<uint8_t> bytes) {
  return std::make_shared<MemoryStream>(std::move(bytes));
}

// A file holding the given bytes for the life of the object, named after the running test.
class TempFile {
 public:
  // Must run inside a test, as current_test_info is null elsewhere. Keep one per test at a time,
  // since a second would get the same path.
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".bin";
    // Parameterized tests have slashes in their names, which would be taken as directories.
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::path(::testing::TempDir()) / name;
    // Closes when the constructor ends, so the bytes are written out before a stream opens the
    // path.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace quillet::testing

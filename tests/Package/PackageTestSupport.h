#pragma once
// Shared pieces of the package store tests: a clean engine with its own folders, the store's
// settings with a salt, and the console lines written meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "Package/PathHash.h"
#include "engine/core/Console.h"
#include "engine/core/TestSupport.h"
#include "tools/pack/PackWriter.h"

namespace Wrenfel::Package::testing {

// Bytes that do not compress, so a package is as large on the wire as its content; the same seed
// gives the same bytes.
inline std::string Noise(size_t size, unsigned seed) {
  std::string out(size, '\0');
  unsigned x = seed * 2654435761u + 7;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return out;
}

inline const Pack::PackOptions kOptions{"1.4.2", "1.4.2.1", "TestSalt9"};

class PackageStoreTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    PackageConfig::EnablePackageMode = true;
    PackageConfig::HashSalt = Pack::SaltOf(kOptions);
    listener_ = engine::Console::AddListener(
        [this](const std::string& message, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Error) errors_.push_back(Strip(message));
        });
  }
  void TearDown() override {
    engine::Console::RemoveListener(listener_);
    EngineTest::TearDown();
  }

  // The text of a log line without its time stamp.
  static std::string Strip(const std::string& line) {
    const size_t blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
  }

  static std::string PackageOf(std::string_view logicalPath) {
    return detail::HashPath(detail::HashPath(logicalPath, PackageConfig::HashSalt, true).substr(0, 1),
                            PackageConfig::HashSalt, false);
  }

  static std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::vector<std::string> errors_;
  int listener_ = 0;
};

}  // namespace Wrenfel::Package::testing

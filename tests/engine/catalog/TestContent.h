#pragma once
// Fixtures for the catalog tests: a private temporary folder, file helpers, a minimal PNG, and
// content built by the real content build tool with a freshly generated key pair.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/catalog/CatalogSigner.h"
#include "tools/catalog/ContentBuilder.h"

namespace catalogtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// A PNG signature and header chunk of the given size; enough for the build to read its bounds.
std::string PngHeader(int width, int height);

// A zip archive holding exactly these entries (for archives the build tool would never write).
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries);

// A key pair made once per test program (generation is cheap, but one is enough).
const catalogtool::KeyPair& TestKeys();

// Writes content.json (and the given source files) into folder/src and builds into folder/out.
// Fails the current test on a build error.
catalogtool::BuildReport BuildFixture(const std::filesystem::path& folder, std::string_view description,
                                      const std::vector<std::pair<std::string, std::string>>& files,
                                      int64_t release = 0);

}  // namespace catalogtest

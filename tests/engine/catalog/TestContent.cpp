/*
 * Prepares files on disk and bytes in memory for the catalog tests. BuildFixture writes a
 * description and its sources below one folder and runs the content builder on them with the
 * shared key pair, so separately built content verifies against the same public key. The PNG and
 * zip helpers produce bytes to be used as such source files or archives.
 */
#include "tests/engine/catalog/TestContent.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

namespace catalogtest {

// The process id keeps parallel test programs apart, the counter keeps folders within one program
// apart, and the random number avoids a folder left behind by an earlier process with the same id.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("wrenfel-catalog-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(counter++) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code remove_all does not throw on a file system error, which would end the
  // program if it left a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike to the caller.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string PngHeader(int width, int height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  // The chunk length is big-endian 13: four bytes each for width and height plus five more. A
  // width of 300 is written as 00 00 01 2c. The explicit string lengths are needed because a zero
  // byte would otherwise end the literal.
  out += std::string("\0\0\0\x0d", 4) + "IHDR";
  for (int v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
  out += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
  return out;
}

std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  // zip_close gives up the archive's reference to the source. This extra one keeps the finished
  // buffer alive for reading, and zip_source_free below drops it.
  zip_source_keep(source);
  // The entry bytes are not copied here; libzip reads them during zip_close, so the entries must
  // stay alive and unchanged until then.
  for (const auto& [name, bytes] : entries)
    zip_file_add(archive, name.c_str(), zip_source_buffer(archive, bytes.data(), bytes.size(), 0), 0);
  zip_close(archive);
  std::string out;
  zip_source_open(source);
  zip_source_seek(source, 0, SEEK_END);
  out.resize(static_cast<size_t>(zip_source_tell(source)));
  zip_source_seek(source, 0, SEEK_SET);
  zip_source_read(source, out.data(), out.size());
  zip_source_close(source);
  zip_source_free(source);
  zip_error_fini(&error);
  return out;
}

const catalogtool::KeyPair& TestKeys() {
  static const catalogtool::KeyPair keys = [] {
    auto pair = catalogtool::GenerateKeyPair();
    if (!pair) std::abort();
    return pair.Value();
  }();
  return keys;
}

catalogtool::BuildReport BuildFixture(const std::filesystem::path& folder, std::string_view description,
                                      const std::vector<std::pair<std::string, std::string>>& files,
                                      int64_t release) {
  WriteFile(folder / "src" / "content.json", description);
  for (const auto& [name, bytes] : files) WriteFile(folder / "src" / name, bytes);
  auto report = catalogtool::BuildContent(folder / "src", folder / "out", TestKeys().privatePem, release);
  EXPECT_TRUE(report.IsOk()) << report.Error();
  // EXPECT_TRUE records the failure without stopping the test, so the caller still needs a report,
  // and an empty one is returned.
  return report ? report.Value() : catalogtool::BuildReport{};
}

}  // namespace catalogtest

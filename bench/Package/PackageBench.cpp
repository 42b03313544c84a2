// Opening a 64 MiB package with a manifest in force (MD5 check, RC4, zip parse) and reading all
// of its 10,000 entries of 1-64 KiB, beside OpenSSL's MD5 then RC4 over the same bytes and
// libzip reading the same archive unenciphered from memory; and the peak memory of the open.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "Package/PathHash.h"
#include "Utility/Hash.h"
#include "engine/core/Application.h"
#include "tools/pack/PackWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace Wrenfel;

constexpr int kEntries = 10000;

struct Fixture {
  fs::path root;
  std::vector<std::string> paths;  // logical paths, all in the package of digit 0
  std::vector<uint8_t> plain;      // the archive
  std::vector<uint8_t> stored;     // the package file's bytes
  size_t contentBytes = 0;

  Fixture() {
    root = fs::temp_directory_path() / ("wrenfel-bench-package-" + std::to_string(::getpid()));
    fs::create_directories(root / "data" / "Packages");
    engine::Application::SetDataFolder((root / "data").string());
    Package::PackageConfig::EnablePackageMode = true;
    const Pack::PackOptions options{"1.0.0", "1.0.0.1", "BenchSalt"};
    const std::string salt = Pack::SaltOf(options);
    Package::PackageConfig::HashSalt = salt;

    // Entries of 1-64 KiB; a fifth of each is random, the rest a repeated line, so 10,000 of
    // them deflate to a package of about 64 MiB.
    std::mt19937_64 random(42);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; paths.size() < kEntries; ++i) {
      std::string path = "Tables/Level" + std::to_string(i % 97) + "/Item" + std::to_string(i) + ".bytes";
      const std::string hashed = Package::detail::HashPath(path, salt, true);
      if (hashed[0] != '0') continue;
      const size_t size = 1024 + random() % (63 * 1024 + 1);
      std::string data(size, ' ');
      const size_t noise = size / 5;
      for (size_t k = 0; k < noise; ++k) data[k] = static_cast<char>(random());
      const std::string line = "item " + std::to_string(i) + " level " + std::to_string(i % 97) + "\n";
      for (size_t k = noise; k < size; ++k) data[k] = line[(k - noise) % line.size()];
      contentBytes += size;
      entries.emplace_back(hashed.substr(2), std::move(data));
      paths.push_back(std::move(path));
    }
    plain = Pack::BuildArchive(std::move(entries));
    const std::string name = Package::detail::HashPath("0", salt, false);
    stored = Pack::EncipherPackage(plain, name, salt);
    std::ofstream(root / "data" / "Packages" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    Package::PackageLoader::PackageManifest = Package::PackageManifest{
        "1.0.0", "1.0.0.1", {{name, Hash::MD5Sum(std::span<const uint8_t>(stored))}}};
    // The 10,000 entry texts are gone again; hand their scattered heap back so that neither side
    // of the read benchmarks pays for searching it.
    ::malloc_trim(0);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Fixture& Get() {
  static Fixture fixture;
  return fixture;
}

void BM_PackageOpen(benchmark::State& state) {
  Fixture& f = Get();
  for (auto _ : state) {
    Package::PackageLoader::Reset();
    benchmark::DoNotOptimize(Package::PackageLoader::ReadAllBytes(f.paths[0]));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stored.size()));
}

void BM_OpenSslMd5ThenRc4(benchmark::State& state) {
  Fixture& f = Get();
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  EVP_CIPHER* rc4 = legacy && base ? EVP_CIPHER_fetch(nullptr, "RC4", nullptr) : nullptr;
  if (!rc4) {
    state.SkipWithError("OpenSSL RC4 (legacy provider) is not available");
    return;
  }
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  const std::string key = Package::PackageConfig::PackagePassword(
      Package::detail::HashPath("0", Package::PackageConfig::HashSalt, false));
  std::vector<uint8_t> buffer = f.stored;
  for (auto _ : state) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestInit_ex2(digest, md5, nullptr);
    EVP_DigestUpdate(digest, buffer.data(), buffer.size());
    EVP_DigestFinal_ex(digest, out, &size);
    benchmark::DoNotOptimize(out);
    EVP_EncryptInit_ex2(cipher, rc4, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(cipher, static_cast<int>(key.size()));
    EVP_EncryptInit_ex2(cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                        nullptr);
    int written = 0;
    EVP_EncryptUpdate(cipher, buffer.data(), &written, buffer.data(), static_cast<int>(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(cipher);
  EVP_MD_CTX_free(digest);
  EVP_MD_free(md5);
  EVP_CIPHER_free(rc4);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stored.size()));
}

void BM_PackageReadAll(benchmark::State& state) {
  Fixture& f = Get();
  Package::PackageLoader::Reset();
  Package::PackageLoader::ReadAllBytes(f.paths[0]);  // opened outside the timing
  for (auto _ : state)
    for (const auto& path : f.paths) benchmark::DoNotOptimize(Package::PackageLoader::ReadAllBytes(path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.contentBytes));
}

void BM_LibzipReadAll(benchmark::State& state) {
  Fixture& f = Get();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(f.plain.data(), f.plain.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (auto _ : state) {
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
      std::vector<uint8_t> data(stat.size);
      zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
      zip_uint64_t done = 0;
      while (done < stat.size) {
        const zip_int64_t got = zip_fread(file, data.data() + done, stat.size - done);
        if (got <= 0) break;
        done += static_cast<zip_uint64_t>(got);
      }
      uint8_t end;
      zip_fread(file, &end, 1);  // to the end of the stream, where libzip checks the CRC
      zip_fclose(file);
      benchmark::DoNotOptimize(data.data());
    }
  }
  zip_discard(archive);
  zip_error_fini(&error);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.contentBytes));
}

BENCHMARK(BM_OpenSslMd5ThenRc4)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_PackageOpen)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibzipReadAll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PackageReadAll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Resident-set growth while one package opens: the kernel's high-water mark is reset just
// before the open, so the figure is the open's own peak.
long ReadStatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

double OpenPeakRatio() {
  Fixture& f = Get();
  Package::PackageLoader::Reset();
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = ReadStatusKiB("VmRSS:");
  Package::PackageLoader::ReadAllBytes(f.paths[0]);
  const long peak = ReadStatusKiB("VmHWM:");
  Package::PackageLoader::Reset();
  if (before < 0 || peak < 0) return 0;
  std::printf("open peak: %ld KiB above %ld KiB for a package of %zu KiB\n", peak - before, before,
              f.stored.size() / 1024);
  return static_cast<double>(peak - before) * 1024.0 / static_cast<double>(f.stored.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Each entry read allocates and frees up to 64 KiB; with glibc's default trim threshold the heap
  // is handed back to the kernel and faulted in again over and over, on both sides alike, which
  // only adds noise to the comparison.
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  InitializeInterleaved(argc, argv);
  std::printf("package: %zu bytes, %d entries, %zu bytes of content\n", Get().stored.size(), kEntries,
              Get().contentBytes);
  const double peak = OpenPeakRatio();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("ratio: package open vs openssl md5 then rc4 = %.2f (goal >= 1.0)\n",
              reporter.Speed("BM_PackageOpen", "BM_OpenSslMd5ThenRc4"));
  std::printf("ratio: entry reads time vs libzip reads time = %.2f (goal <= 1.2)\n",
              1.0 / reporter.Speed("BM_PackageReadAll", "BM_LibzipReadAll"));
  std::printf("ratio: open peak memory vs package size = %.2f (goal <= 1.1)\n", peak);
  return 0;
}

// Opening a 64 MiB package with a manifest in force (MD5 check, RC4, zip parse) and reading all
// of its 10,000 entries of 1-64 KiB, beside an open built from OpenSSL's MD5 and RC4 on two threads
// over the same file reads (and the floor below it, the reads and the MD5 alone) and libzip
// reading the same archive unenciphered from memory; and the peak memory of the open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "LibzipAnchor.h"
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
  fs::path file;                   // where they are stored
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
    file = root / "data" / "Packages" / name;
    std::ofstream(file, std::ios::binary)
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

// The OpenSSL side of the open, built as the loader builds its own: the file is read in pieces of
// 1 MiB into one buffer, this thread digests each piece as it arrives and a second thread
// deciphers in place behind it, never ahead of the digest. The second thread is started per
// open (tens of microseconds against an open of tens of milliseconds).
class OpenSslOpen {
 public:
  static constexpr size_t kPiece = 1 << 20;

  OpenSslOpen() {
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    if (legacy && base) rc4_ = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    md5_ = EVP_MD_fetch(nullptr, "MD5", nullptr);
    digest_ = EVP_MD_CTX_new();
    cipher_ = EVP_CIPHER_CTX_new();
    key_ = Package::PackageConfig::PackagePassword(
        Package::detail::HashPath("0", Package::PackageConfig::HashSalt, false));
  }
  ~OpenSslOpen() {
    EVP_CIPHER_CTX_free(cipher_);
    EVP_MD_CTX_free(digest_);
    EVP_MD_free(md5_);
    EVP_CIPHER_free(rc4_);
  }
  bool Usable() const { return rc4_ != nullptr && md5_ != nullptr; }

  // Reads the file, digests it and, with decipher, deciphers it on the second thread. Returns
  // the buffer (the digest goes to md5).
  std::unique_ptr<uint8_t, decltype(&std::free)> Open(const fs::path& file, bool decipher,
                                                      unsigned char (&md5)[EVP_MAX_MD_SIZE]) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    const size_t size = static_cast<size_t>(st.st_size);
    constexpr size_t kHugePage = 2 << 20;
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
        static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded)), &std::free);
    ::madvise(buffer.get(), rounded, MADV_HUGEPAGE);
    uint8_t* const data = buffer.get();

    std::atomic<size_t> ready{0};
    std::thread rc4;
    if (decipher) {
      EVP_EncryptInit_ex2(cipher_, rc4_, nullptr, nullptr, nullptr);
      EVP_CIPHER_CTX_set_key_length(cipher_, static_cast<int>(key_.size()));
      EVP_EncryptInit_ex2(cipher_, nullptr, reinterpret_cast<const unsigned char*>(key_.data()), nullptr,
                          nullptr);
      rc4 = std::thread([&] {
        size_t done = 0;
        while (done < size) {
          ready.wait(done, std::memory_order_acquire);
          const size_t upTo = ready.load(std::memory_order_acquire);
          int written = 0;
          EVP_EncryptUpdate(cipher_, data + done, &written, data + done, static_cast<int>(upTo - done));
          done = upTo;
        }
      });
    }
    EVP_DigestInit_ex2(digest_, md5_, nullptr);
    for (size_t at = 0; at < size;) {
      const size_t piece = std::min(kPiece, size - at);
      for (size_t got = 0; got < piece;) {
        const ssize_t n = ::read(fd, data + at + got, piece - got);
        if (n <= 0) std::abort();  // the fixture's file is in place for the whole run
        got += static_cast<size_t>(n);
      }
      EVP_DigestUpdate(digest_, data + at, piece);
      at += piece;
      ready.store(at, std::memory_order_release);
      ready.notify_one();
    }
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest_, md5, &length);
    if (rc4.joinable()) rc4.join();
    ::close(fd);
    return buffer;
  }

 private:
  EVP_CIPHER* rc4_ = nullptr;
  EVP_MD* md5_ = nullptr;
  EVP_MD_CTX* digest_ = nullptr;
  EVP_CIPHER_CTX* cipher_ = nullptr;
  std::string key_;
};

// decipher: the whole open's anchor (read, MD5 and RC4 on two threads); otherwise the floor that
// any open must pay, reading and digesting alone.
void RunOpenSsl(benchmark::State& state, bool decipher) {
  Fixture& f = Get();
  OpenSslOpen open;
  if (!open.Usable()) {
    state.SkipWithError("OpenSSL RC4 (legacy provider) is not available");
    return;
  }
  for (auto _ : state) {
    unsigned char md5[EVP_MAX_MD_SIZE];
    auto buffer = open.Open(f.file, decipher, md5);
    benchmark::DoNotOptimize(md5);
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stored.size()));
}

void BM_OpenSslReadMd5Rc4TwoThreads(benchmark::State& state) { RunOpenSsl(state, true); }
void BM_OpenSslReadMd5(benchmark::State& state) { RunOpenSsl(state, false); }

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
  zip_t* archive = bench::LibzipOpen(f.plain);
  for (auto _ : state) bench::LibzipReadEveryEntry(archive);
  zip_discard(archive);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.contentBytes));
}

BENCHMARK(BM_OpenSslReadMd5Rc4TwoThreads)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenSslReadMd5)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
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
  std::printf("package open speed vs the floor, openssl read + md5 alone = %.2f (at most 1)\n",
              reporter.Speed("BM_PackageOpen", "BM_OpenSslReadMd5"));
  std::printf("ratio: package open speed vs openssl read + md5 and rc4 on two threads = %.2f (goal >= 1.0)\n",
              reporter.Speed("BM_PackageOpen", "BM_OpenSslReadMd5Rc4TwoThreads"));
  std::printf("ratio: entry reads time vs libzip reads time = %.2f (goal <= 1.2)\n",
              1.0 / reporter.Speed("BM_PackageReadAll", "BM_LibzipReadAll"));
  std::printf("ratio: open peak memory vs package size = %.2f (goal <= 1.1)\n", peak);
  return 0;
}

// HashPath beside OpenSSL's SHA-1 of the same bytes (path followed by salt) with a reused
// digest context, in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "Package/PackageConfig.h"

namespace {

using Wrenfel::Package::PackageConfig;

constexpr const char* kSalt = "d76a8b9f28e3ba079ba9ee2c3c73b3b6";

// Built on the first call and then shared, so both benchmarks hash the same 10,000 strings.
const std::vector<std::string>& Paths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> p;
    // The running index keeps every path distinct; i = 100 gives Tables/Level3/Item100.bytes.
    for (int i = 0; i < 10000; ++i)
      p.push_back("Tables/Level" + std::to_string(i % 97) + "/Item" + std::to_string(i) + ".bytes");
    return p;
  }();
  return paths;
}

void BM_HashPath(benchmark::State& state) {
  // HashPath takes no salt argument, so the salt has to be in this static before the loop starts.
  PackageConfig::HashSalt = kSalt;
  for (auto _ : state)
    for (const auto& path : Paths()) benchmark::DoNotOptimize(PackageConfig::HashPath(path, true));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Paths().size()));
}

void BM_OpenSslSha1(benchmark::State& state) {
  std::vector<std::string> inputs;
  // Joined before the timed loop, so the anchor's time holds digest work and no string building.
  for (const auto& path : Paths()) inputs.push_back(path + kSalt);
  // Fetched once, which spares each init below an algorithm lookup.
  EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    for (const auto& input : inputs) {
      // Starts a new message in the same context, which EVP_DigestFinal_ex leaves allocated.
      EVP_DigestInit_ex2(ctx, sha1, nullptr);
      EVP_DigestUpdate(ctx, input.data(), input.size());
      EVP_DigestFinal_ex(ctx, digest, &size);
      benchmark::DoNotOptimize(digest);
    }
  }
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(sha1);
  // Counts single hashes, 10,000 per iteration, not passes over the list.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inputs.size()));
}

BENCHMARK(BM_OpenSslSha1)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_HashPath)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Speed is anchor time over HashPath time, so 0.8 allows HashPath 1.25 times OpenSSL's time.
  std::printf("ratio: hashpath vs openssl sha1 with a reused context = %.2f (goal >= 0.8)\n",
              reporter.Speed("BM_HashPath", "BM_OpenSslSha1"));
  return 0;
}

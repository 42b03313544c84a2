// RC4 throughput on a 64 MiB buffer, beside OpenSSL's RC4 (legacy provider) in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "Crypto/RC4.h"
#include "bench/BenchSupport.h"

namespace {

constexpr size_t kSize = 64u << 20;
// A package key has the shape of a split path hash: 42 ASCII characters.
const char kKeyText[] = "0/12/3456789abcdef0123456789abcdef01234567";
const std::span<const uint8_t> kKey(reinterpret_cast<const uint8_t*>(kKeyText), sizeof kKeyText - 1);

std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> buf(kSize, 0x5a);
  return buf;
}

void BM_Wrenfel(benchmark::State& state) {
  auto& buf = Buffer();
  for (auto _ : state) {
    Wrenfel::Crypto::RC4 cipher(kKey);
    cipher.XORKeyStreamInPlace(buf);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_OpenSSL(benchmark::State& state) {
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
  if (legacy == nullptr || deflt == nullptr) {
    state.SkipWithError("OpenSSL legacy provider unavailable");
    return;
  }
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  if (rc4 == nullptr) {
    state.SkipWithError("RC4 not available");
    return;
  }
  auto& buf = Buffer();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    EVP_EncryptInit_ex2(ctx, rc4, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(kKey.size()));
    EVP_EncryptInit_ex2(ctx, nullptr, kKey.data(), nullptr, nullptr);
    int outLen = 0;
    EVP_EncryptUpdate(ctx, buf.data(), &outLen, buf.data(), static_cast<int>(kSize));
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(rc4);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// Repetitions interleaved with the anchor's (see main), so a burst of load on this shared machine
// hits both sides alike; the ratio uses each side's fastest repetition, the least disturbed one.
void Repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min",
                          [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(BM_OpenSSL)->Apply(Repeated);
BENCHMARK(BM_Wrenfel)->Apply(Repeated);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        fastest_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  double Ratio() const {
    auto ours = fastest_.find("BM_Wrenfel");
    auto anchor = fastest_.find("BM_OpenSSL");
    if (ours == fastest_.end() || anchor == fastest_.end() || ours->second <= 0) return 0;
    return anchor->second / ours->second;  // throughput ratio = anchor time / our time
  }

 private:
  std::map<std::string, double> fastest_;
};

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("ratio: rc4 vs openssl rc4 = %.2f (goal >= 0.9)\n", reporter.Ratio());
  return 0;
}

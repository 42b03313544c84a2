// Signing a request (its member texts, the sort, the join and the MD5) beside OpenSSL's MD5 of
// the same joined text, in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "accountservice/AccountProtocol.h"
#include "accountservice/AccountRequest.h"
#include "bench/Package/BenchRatio.h"

namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// An archive sync as the editor client builds it, before its signature.
Sdk::AccountRequest Request() {
  Sdk::AccountRequest request;
  request.AddText("userid", "5f3a9c01d2e4b678")
      .AddText("token", "0b9d6e2a-41f7-4c3e-9a58-7d2c1e0f4b36")
      .AddText("gameid", "1001")
      .AddText("nonce", "48213977")
      .AddNumber("timestamp", 1766851200)
      .AddText("archive", R"({"level":12,"coins":4410,"items":[3,7,9],"name":"Ann"})")
      .AddNumber("archiveVersion", 37);
  return request;
}

void BM_SignRequest(benchmark::State& state) {
  const Sdk::AccountRequest request = Request();
  for (auto _ : state) benchmark::DoNotOptimize(Sdk::AccountProtocol::GetSign(request, kKey));
}

void BM_OpenSslMd5(benchmark::State& state) {
  // The same joined text the signature hashes.
  auto values = Request().Values();
  values.push_back(kKey);
  std::sort(values.begin(), values.end(), Sdk::AccountProtocol::OrdinalLess);
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) joined += (i ? "&" : "") + values[i];
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_Digest(joined.data(), joined.size(), digest, &size, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
}

BENCHMARK(BM_OpenSslMd5)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_SignRequest)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("ratio: signing a request vs openssl md5 of its joined text = %.2f (goal <= 1.5)\n",
              1.0 / reporter.Speed("BM_SignRequest", "BM_OpenSslMd5"));
  return 0;
}

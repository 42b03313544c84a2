// Reading a manifest of 100,000 packages (a hostile server's, a real one lists sixteen at most)
// beside the library's plain JSON reader over the same text. The manifest keeps the order of its
// packages, which the plain reader does not; the figure shows that keeping it costs no more than
// a constant factor, where the ordered reader of the library took time quadratic in the count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "BenchRatio.h"
#include "Package/PackageManifest.h"

namespace {

constexpr int kPackages = 100000;

const std::string& ManifestText() {
  static const std::string text = [] {
    std::string t = R"({"AppVersion":"1.0.0","Version":"1.0.0.7","PackageHash":{)";
    char entry[128];
    for (int i = 0; i < kPackages; ++i) {
      std::snprintf(entry, sizeof entry, R"(%s"%040x":"%032x")", i == 0 ? "" : ",", i * 2654435761u, i);
      t += entry;
    }
    return t + "}}";
  }();
  return text;
}

void BM_ManifestParse(benchmark::State& state) {
  for (auto _ : state) {
    auto manifest = Wrenfel::Package::PackageManifest::Parse(ManifestText());
    benchmark::DoNotOptimize(manifest.PackageHash.data());
  }
}

void BM_PlainJsonParse(benchmark::State& state) {
  for (auto _ : state) {
    auto json = nlohmann::json::parse(ManifestText());
    benchmark::DoNotOptimize(json);
  }
}

BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  std::printf("manifest: %d packages, %zu bytes\n", kPackages, ManifestText().size());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("ratio: manifest parse vs plain json parse = %.2f (goal <= 1.5)\n",
              1.0 / reporter.Speed("BM_ManifestParse", "BM_PlainJsonParse"));
  return 0;
}

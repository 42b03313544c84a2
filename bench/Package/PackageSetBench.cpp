// A big package set. The manifest side: the comparison an update makes of a local and a remote
// manifest of 100,000 packages each (the packages to fetch and the ones to remove, through the
// manifest's own lookup), and writing such a manifest. The download side: an update of 1,000
// packages of 8 KiB from a loopback server, its longest frame at 60 fps, and its time per package
// uncapped beside libcurl's multi interface running all 1,000 transfers at once into files.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "Package/PackageManifest.h"
#include "UpdateBench.h"

namespace {

namespace fs = std::filesystem;
using Wrenfel::Package::PackageManifest;
using Clock = std::chrono::steady_clock;

constexpr int kManifestPackages = 100000;
constexpr int kDownloads = 1000;
constexpr size_t kDownloadSize = 8 << 10;

// ---- manifests of 100,000 packages

struct Manifests {
  PackageManifest local, remote;
  size_t updates = 0, removals = 0;  // what the comparison must find

  // The remote set lists the local packages in the same order, a tenth of them with a new MD5,
  // without the last hundredth and with as many new ones at its end.
  explicit Manifests(int packages) {
    std::mt19937_64 random(11);
    local.AppVersion = remote.AppVersion = "1.0.0";
    local.Version = "1.0.0.1";
    remote.Version = "1.0.0.2";
    const int kept = packages - packages / 100;
    for (int i = 0; i < packages; ++i) {
      std::string name = bench::RandomHex(random, 40), hash = bench::RandomHex(random, 32);
      local.PackageHash.emplace_back(name, hash);
      if (i >= kept) continue;
      updates += i % 10 == 0;
      remote.PackageHash.emplace_back(std::move(name),
                                      i % 10 == 0 ? bench::RandomHex(random, 32) : std::move(hash));
    }
    for (int i = kept; i < packages; ++i)
      remote.PackageHash.emplace_back(bench::RandomHex(random, 40), bench::RandomHex(random, 32));
    updates += static_cast<size_t>(packages - kept);
    removals = static_cast<size_t>(packages - kept);
  }
};

// The packages to fetch and to remove, as the update finds them; false when they are not the
// ones the set was built with.
bool Compare(const Manifests& m) {
  std::vector<const std::string*> update, remove;
  for (const auto& [name, hash] : m.remote.PackageHash) {
    const std::string* local = m.local.FindHash(name);
    if (local == nullptr || *local != hash) update.push_back(&name);
  }
  for (const auto& [name, hash] : m.local.PackageHash)
    if (m.remote.FindHash(name) == nullptr) remove.push_back(&name);
  return update.size() == m.updates && remove.size() == m.removals;
}

bool Serialize(const Manifests& m) { return m.local.Serialize().size() >= m.local.PackageHash.size() * 72; }

// Runs work over sets of growing size up to 100,000 packages, the median of five runs each. A
// size whose first run already takes longer than the goal ends the climb: the larger sets cannot
// meet it either, and a slow (say quadratic) path would otherwise keep the program busy for
// minutes. Returns the time in ms for 100,000 packages, or when it stopped, the time at the last
// size scaled linearly to 100,000: the least the full set can take.
double Climb(const char* what, bool (*work)(const Manifests&), double goalMs) {
  std::printf("%s:", what);
  double ms = 0;
  int packages = 0;
  for (const int size : {1000, 2000, 5000, 10000, 20000, 50000, kManifestPackages}) {
    packages = size;
    const Manifests m(packages);
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
      const auto start = Clock::now();
      if (!work(m)) std::printf(" (wrong result)");
      runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (runs.back() > goalMs) break;
    }
    std::sort(runs.begin(), runs.end());
    ms = runs[runs.size() / 2];
    std::printf(" %d packages %.1f ms;", packages, ms);
    if (ms > goalMs) break;
  }
  if (packages < kManifestPackages) {
    std::printf(" stopped above the goal, at least %.0f ms for %d\n", ms * kManifestPackages / packages,
                kManifestPackages);
    return ms * kManifestPackages / packages;
  }
  std::printf("\n");
  return ms;
}

// ---- an update of 1,000 packages of 8 KiB

struct UpdateSet : bench::UpdateFixture {
  UpdateSet() : UpdateFixture("set", kDownloads, kDownloadSize, 5) {}
  bench::UpdateFrames frames60;  // of the updates at 60 fps
};

UpdateSet& GetUpdateSet() {
  static UpdateSet set;
  return set;
}

void BM_SetUpdateUncapped(benchmark::State& state) {
  bench::UpdateFrames ignored;
  bench::RunUpdates(state, GetUpdateSet(), 0, ignored);
  state.SetItemsProcessed(state.iterations() * kDownloads);
}
void BM_SetUpdate60Fps(benchmark::State& state) {
  bench::RunUpdates(state, GetUpdateSet(), 60, GetUpdateSet().frames60);
  state.SetItemsProcessed(state.iterations() * kDownloads);
}

// One transfer of the anchor: its file is opened with the first bytes, as curl -o does.
struct CurlTransfer {
  fs::path file;
  std::FILE* out = nullptr;
  static size_t Write(char* data, size_t, size_t size, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    if (!t->out) t->out = std::fopen(t->file.c_str(), "wb");
    return t->out ? std::fwrite(data, 1, size, t->out) : 0;
  }
};

void BM_CurlMultiAllAtOnce(benchmark::State& state) {
  UpdateSet& set = GetUpdateSet();
  const fs::path folder = set.Root() / "curl";
  CURLM* multi = curl_multi_init();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
    std::vector<CurlTransfer> transfers(kDownloads);
    std::vector<CURL*> handles;
    for (int i = 0; i < kDownloads; ++i) {
      transfers[i].file = folder / set.Names()[i];
      CURL* easy = curl_easy_init();
      const std::string url = set.PackageUrl(set.Names()[i]);
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::Write);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfers[i]);
      curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
      curl_multi_add_handle(multi, easy);
      handles.push_back(easy);
    }
    int running = 0;
    do {
      curl_multi_perform(multi, &running);
      if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    } while (running);
    int queued = 0, failed = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued))
      if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK) ++failed;
    for (CURL* easy : handles) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    for (CurlTransfer& t : transfers) {
      if (t.out)
        std::fclose(t.out);
      else
        ++failed;
    }
    if (failed) state.SkipWithError("a curl transfer failed");
  }
  curl_multi_cleanup(multi);
  state.SetItemsProcessed(state.iterations() * kDownloads);
}

void Timed(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_SetUpdateUncapped)->Apply(Timed);
BENCHMARK(BM_SetUpdate60Fps)->Apply(Timed);
BENCHMARK(BM_CurlMultiAllAtOnce)->Apply(Timed);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  InitializeInterleaved(argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double compareMs = Climb("manifest compare", &Compare, 200);
  const double serializeMs = Climb("manifest serialize", &Serialize, 200);
  const double perUpdate = reporter.Median("BM_SetUpdateUncapped") * 1000.0 / kDownloads;
  const double perCurl = reporter.Median("BM_CurlMultiAllAtOnce") * 1000.0 / kDownloads;
  std::printf("update at 60 fps: longest frame %.1f ms, with downloads in flight %.1f ms\n",
              GetUpdateSet().frames60.longestMs, GetUpdateSet().frames60.longestDownloadingMs);
  std::printf("per package: update uncapped %.1f us, libcurl multi %.1f us\n", perUpdate, perCurl);
  std::printf("ratio: compare of two 100,000-package manifests in ms = %.1f (goal < 200)\n", compareMs);
  std::printf("ratio: serialize of a 100,000-package manifest in ms = %.1f (goal < 200)\n", serializeMs);
  std::printf("ratio: longest frame of a 1,000 x 8 KiB update at 60 fps in ms = %.1f (goal < 16)\n",
              GetUpdateSet().frames60.longestMs);
  std::printf(
      "ratio: 1,000 x 8 KiB update time per package vs libcurl multi, all at once = %.2f (goal <= 1.2)\n",
      1.0 / reporter.Speed("BM_SetUpdateUncapped", "BM_CurlMultiAllAtOnce"));
  curl_global_cleanup();
  return 0;
}

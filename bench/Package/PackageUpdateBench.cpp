// An update that downloads 16 packages of 20 MB from a loopback server (digest check and commit
// included), run by a frame loop uncapped and at 60 frames a second, beside two anchors from the
// same server in the same run: curl's own parallel download of the same files to disk (one
// process, curl --parallel --parallel-max 16), and 16 curl processes at once, each file handed to
// md5sum as soon as its download ends (the downloads, writes and digests spread over processes
// as the update spreads them over threads). Also the longest frame of the update at 60 fps.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "UpdateBench.h"
#include "bench/BenchLoop.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPackages = 16;
constexpr size_t kPackageSize = 20u << 20;

struct Fixture : bench::UpdateFixture {
  Fixture() : UpdateFixture("update", kPackages, kPackageSize, 7) {}
  std::map<int, bench::UpdateFrames> frames;  // per frame rate (0: uncapped, 60)
};

Fixture& Get() {
  static Fixture fixture;
  return fixture;
}

void RunUpdate(benchmark::State& state, int framesPerSecond) {
  Fixture& f = Get();
  bench::RunUpdates(state, f, framesPerSecond, f.frames[framesPerSecond]);
  state.SetBytesProcessed(state.iterations() * kPackages * static_cast<int64_t>(kPackageSize));
}

void BM_UpdateUncapped(benchmark::State& state) { RunUpdate(state, 0); }
void BM_Update60Fps(benchmark::State& state) { RunUpdate(state, 60); }

void ClearCurlFolder(Fixture& f) {
  fs::remove_all(f.Root() / "curl");
  fs::create_directories(f.Root() / "curl");
}

void BM_CurlParallel(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<std::string> args{"curl", "-s", "--fail", "--parallel", "--parallel-max", "16"};
  for (const std::string& name : f.Names()) {
    args.push_back("-o");
    args.push_back((f.Root() / "curl" / name).string());
    args.push_back(f.PackageUrl(name));
  }
  for (auto _ : state) {
    state.PauseTiming();
    ClearCurlFolder(f);
    state.ResumeTiming();
    if (!bench::RunProcess(args)) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * kPackages * static_cast<int64_t>(kPackageSize));
}

void BM_CurlProcessesMd5sum(benchmark::State& state) {
  Fixture& f = Get();
  for (auto _ : state) {
    state.PauseTiming();
    ClearCurlFolder(f);
    state.ResumeTiming();
    std::map<pid_t, std::string> downloads;  // curl process -> its file
    std::vector<pid_t> digests;
    bool ok = true;
    for (const std::string& name : f.Names()) {
      const std::string file = (f.Root() / "curl" / name).string();
      const pid_t pid = bench::StartProcess({"curl", "-s", "--fail", "-o", file, f.PackageUrl(name)});
      if (pid == 0)
        ok = false;
      else
        downloads[pid] = file;
    }
    while (!downloads.empty()) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, 0);
      auto it = downloads.find(pid);
      if (it == downloads.end()) {
        if (pid < 0) break;
        // An md5sum that ended before the last download.
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::erase(digests, pid);
        continue;
      }
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      digests.push_back(bench::StartProcess({"md5sum", it->second}));
      downloads.erase(it);
    }
    for (const pid_t pid : digests) ok = bench::WaitProcess(pid) && ok;
    if (!ok) state.SkipWithError("curl or md5sum failed");
  }
  state.SetBytesProcessed(state.iterations() * kPackages * static_cast<int64_t>(kPackageSize));
}

void Timed(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_UpdateUncapped)->Apply(Timed);
BENCHMARK(BM_Update60Fps)->Apply(Timed);
BENCHMARK(BM_CurlParallel)->Apply(Timed);
BENCHMARK(BM_CurlProcessesMd5sum)->Apply(Timed);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  Get();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const int rate : {0, 60}) {
    const bench::UpdateFrames& frames = Get().frames[rate];
    std::printf(
        "%s: longest frame %.1f ms; with downloads in flight %.1f ms, of which %.1f ms on the main"
        " thread's processor\n",
        rate ? "60 fps" : "uncapped", frames.longestMs, frames.longestDownloadingMs,
        frames.longestDownloadingCpuMs);
  }
  auto times = [&](const char* ours, const char* anchor) { return 1.0 / reporter.Speed(ours, anchor); };
  std::printf("update of 16 x 20 MB uncapped time vs curl --parallel time = %.2f\n",
              times("BM_UpdateUncapped", "BM_CurlParallel"));
  std::printf("update of 16 x 20 MB at 60 fps time vs 16 curl processes + md5sum time = %.2f\n",
              times("BM_Update60Fps", "BM_CurlProcessesMd5sum"));
  std::printf("ratio: update of 16 x 20 MB at 60 fps time vs curl --parallel time = %.2f (goal <= 1.0)\n",
              times("BM_Update60Fps", "BM_CurlParallel"));
  std::printf(
      "ratio: update of 16 x 20 MB uncapped time vs 16 curl processes + md5sum time = %.2f (goal <= 1.3)\n",
      times("BM_UpdateUncapped", "BM_CurlProcessesMd5sum"));
  std::printf("ratio: longest frame of the 16-package update at 60 fps in ms = %.1f (goal < 4)\n",
              Get().frames[60].longestMs);
  return 0;
}

// An update that downloads 16 packages of 20 MB from a loopback server (digest check and commit
// included), run by a frame loop uncapped and at 60 frames a second, beside two anchors from the
// same server in the same run: curl's own parallel download of the same files to disk (one
// process, curl --parallel --parallel-max 16), and 16 curl processes at once, each file handed to
// md5sum as soon as its download ends (the downloads, writes and digests spread over processes
// as the update spreads them over threads). Also the longest frame of the update at 60 fps.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "Package/PackageManifest.h"
#include "Package/PackageUpdater.h"
#include "Utility/CoroutineRunner.h"
#include "Utility/Hash.h"
#include "bench/BenchLoop.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/http/HttpClient.h"
#include "tools/server/LoopbackServer.h"

namespace {

namespace fs = std::filesystem;
using namespace Wrenfel;
using namespace Wrenfel::Package;
using Clock = std::chrono::steady_clock;

constexpr int kPackages = 16;
constexpr size_t kPackageSize = 20u << 20;

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ManifestText(const std::string& version,
                         const std::vector<std::pair<std::string, std::string>>& hashes) {
  std::string text = "{\"AppVersion\": \"1.0.0\", \"Version\": \"" + version + "\", \"PackageHash\": {";
  for (size_t i = 0; i < hashes.size(); ++i)
    text += (i ? ", \"" : "\"") + hashes[i].first + "\": \"" + hashes[i].second + "\"";
  return text + "}}";
}

// The main thread's own processor time: on a loaded machine a frame's wall time also holds the
// time other processes ran.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Fixture {
  fs::path root = fs::temp_directory_path() / ("wrenfel-bench-update-" + std::to_string(::getpid()));
  std::vector<std::string> names;
  std::string localManifest;
  std::unique_ptr<testserver::LoopbackServer> server;
  // Per frame rate (0: uncapped, 60): the longest frame of any update, and of the frames with
  // downloads in flight before and after, in wall time and in the main thread's processor time.
  struct Frames {
    double longestMs = 0;
    double longestDownloadingMs = 0;
    double longestDownloadingCpuMs = 0;
  };
  std::map<int, Frames> frames;

  Fixture() {
    fs::create_directories(root / "data");
    std::mt19937_64 random(7);
    std::vector<std::pair<std::string, std::string>> remote, local;
    for (int i = 0; i < kPackages; ++i) {
      std::string name;
      for (int d = 0; d < 40; ++d) name += "0123456789abcdef"[random() % 16];
      names.push_back(name);
      std::string bytes(kPackageSize, '\0');
      for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
      }
      WriteFile(root / "server" / "Packages" / name, bytes);
      remote.emplace_back(name, Hash::MD5Sum(bytes));
      local.emplace_back(name, Hash::MD5Sum("old " + name));
    }
    std::string remoteManifest = ManifestText("1.0.0.2", remote);
    WriteFile(root / "server" / "Packages.manifest", remoteManifest);
    WriteFile(root / "server" / "Packages.manifest.hash", Hash::MD5Sum(remoteManifest));
    localManifest = ManifestText("1.0.0.1", local);

    engine::Application::SetDataFolder((root / "data").string());
    PackageConfig::EnablePackageMode = true;
    PackageConfig::DownloadRetryCount = 1;
    server = std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{.root = root / "server"});
    server->Start();
    PackageConfig::UpdateUrl = {server->BaseUrl()};
  }
  ~Fixture() {
    server->Stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The old set: every package present with other bytes than the server's.
  void ResetData() {
    fs::remove_all(root / "data");
    for (const std::string& name : names) WriteFile(root / "data" / "Packages" / name, "old " + name);
    WriteFile(root / "data" / "Packages.manifest", localManifest);
    PackageLoader::PackageManifest = PackageManifest::Parse(localManifest);
  }
};

Fixture& Get() {
  static Fixture fixture;
  return fixture;
}

struct UpdateHost : engine::Component {};

void RunUpdate(benchmark::State& state, int framesPerSecond) {
  Fixture& f = Get();
  Fixture::Frames& frames = f.frames[framesPerSecond];
  for (auto _ : state) {
    state.PauseTiming();
    f.ResetData();
    std::optional<bool> result;
    auto* host = engine::Object::Create("UpdateHost")->AddComponent<UpdateHost>();
    state.ResumeTiming();

    host->StartTask(PackageUpdater::UpdatePackage([&](bool ok) { result = ok; }));
    bench::FramePacer pacer(framesPerSecond);
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!result && Clock::now() < end) {
      const bool downloading = engine::HttpClient::ActiveCount() > 0;
      const auto start = Clock::now();
      const double cpuStart = ThreadCpuMs();
      engine::Engine::Step();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      frames.longestMs = std::max(frames.longestMs, ms);
      // The frame that finishes the last download also commits.
      if (downloading && engine::HttpClient::ActiveCount() > 0) {
        frames.longestDownloadingMs = std::max(frames.longestDownloadingMs, ms);
        frames.longestDownloadingCpuMs = std::max(frames.longestDownloadingCpuMs, ThreadCpuMs() - cpuStart);
      }
      if (!result) pacer.EndFrame();
    }

    state.PauseTiming();
    if (result != true) state.SkipWithError("the update did not succeed");
    engine::Destroy(&host->GetObject());
    engine::Engine::Step();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kPackages * static_cast<int64_t>(kPackageSize));
}

void BM_UpdateUncapped(benchmark::State& state) { RunUpdate(state, 0); }
void BM_Update60Fps(benchmark::State& state) { RunUpdate(state, 60); }

void ClearCurlFolder(Fixture& f) {
  fs::remove_all(f.root / "curl");
  fs::create_directories(f.root / "curl");
}

void BM_CurlParallel(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<std::string> args{"curl", "-s", "--fail", "--parallel", "--parallel-max", "16"};
  for (const std::string& name : f.names) {
    args.push_back("-o");
    args.push_back((f.root / "curl" / name).string());
    args.push_back(f.server->Url("/Packages/" + name));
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
    for (const std::string& name : f.names) {
      const std::string file = (f.root / "curl" / name).string();
      const pid_t pid =
          bench::StartProcess({"curl", "-s", "--fail", "-o", file, f.server->Url("/Packages/" + name)});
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
    const Fixture::Frames& frames = Get().frames[rate];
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

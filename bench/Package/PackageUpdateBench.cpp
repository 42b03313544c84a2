// An update that downloads 16 packages of 20 MB from a loopback server (digest check and commit
// included), beside curl's own parallel download of the same files to disk (curl --parallel
// --parallel-max 16) from the same server in the same run; and the longest frame of the frame
// loop, run uncapped, while the downloads are in flight.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/http/HttpClient.h"
#include "tools/server/LoopbackServer.h"

extern char** environ;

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
  double longestFrameMs = 0;
  double longestFrameCpuMs = 0;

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

void BM_Update(benchmark::State& state) {
  Fixture& f = Get();
  for (auto _ : state) {
    state.PauseTiming();
    f.ResetData();
    std::optional<bool> result;
    auto* host = engine::Object::Create("UpdateHost")->AddComponent<UpdateHost>();
    state.ResumeTiming();

    host->StartTask(PackageUpdater::UpdatePackage([&](bool ok) { result = ok; }));
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!result && Clock::now() < end) {
      const bool downloading = engine::HttpClient::ActiveCount() > 0;
      const auto start = Clock::now();
      const double cpuStart = ThreadCpuMs();
      engine::Engine::Step();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      // The frame that finishes the last download also commits; only frames with downloads in
      // flight before and after count.
      if (downloading && engine::HttpClient::ActiveCount() > 0) {
        f.longestFrameMs = std::max(f.longestFrameMs, ms);
        f.longestFrameCpuMs = std::max(f.longestFrameCpuMs, ThreadCpuMs() - cpuStart);
      }
    }

    state.PauseTiming();
    if (result != true) state.SkipWithError("the update did not succeed");
    engine::Destroy(&host->GetObject());
    engine::Engine::Step();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kPackages * static_cast<int64_t>(kPackageSize));
}

void BM_CurlParallel(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<std::string> args{"curl", "-s", "--parallel", "--parallel-max", "16"};
  for (const std::string& name : f.names) {
    args.push_back("-o");
    args.push_back((f.root / "curl" / name).string());
    args.push_back(f.server->Url("/Packages/" + name));
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(f.root / "curl");
    fs::create_directories(f.root / "curl");
    state.ResumeTiming();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * kPackages * static_cast<int64_t>(kPackageSize));
}

BENCHMARK(BM_Update)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CurlParallel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  Get();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf(
      "longest frame during the downloads: %.1f ms, of which %.1f ms on the main thread's processor\n",
      Get().longestFrameMs, Get().longestFrameCpuMs);
  std::printf("ratio: update of 16 x 20 MB time vs curl --parallel time = %.2f (goal <= 1.0)\n",
              1.0 / reporter.Speed("BM_Update", "BM_CurlParallel"));
  std::printf("ratio: longest frame during 16 downloads in ms = %.1f (goal <= 20)\n", Get().longestFrameMs);
  return 0;
}

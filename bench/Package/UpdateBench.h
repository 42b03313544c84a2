#pragma once
// What the update benchmarks share: a package set on a loopback server with an older local set
// beside it, and one whole update run by the frame loop at a given rate.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "Package/PackageManifest.h"
#include "Package/PackageUpdater.h"
#include "Utility/Hash.h"
#include "bench/BenchLoop.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/http/HttpClient.h"
#include "tools/server/LoopbackServer.h"

namespace bench {

inline std::string RandomHex(std::mt19937_64& random, int digits) {
  std::string text;
  for (int d = 0; d < digits; ++d) text += "0123456789abcdef"[random() % 16];
  return text;
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// count packages of size random bytes under "Packages/" of the server's folder with their
// manifest (version 1.0.0.2) and its digest; the data folder gets the same names with other
// bytes under an older manifest (ResetData). Sets the package configuration to update from the
// server.
class UpdateFixture {
 public:
  UpdateFixture(const std::string& tag, int count, size_t size, uint64_t seed)
      : root_(std::filesystem::temp_directory_path() /
              ("wrenfel-bench-" + tag + "-" + std::to_string(::getpid()))) {
    namespace Package = Wrenfel::Package;
    std::mt19937_64 random(seed);
    Package::PackageManifest remote{"1.0.0", "1.0.0.2", {}}, local{"1.0.0", "1.0.0.1", {}};
    for (int i = 0; i < count; ++i) {
      std::string name = RandomHex(random, 40);
      std::string bytes(size, '\0');
      for (size_t at = 0; at < size; at += 8) {
        const uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, std::min<size_t>(8, size - at));
      }
      WriteFile(root_ / "server" / "Packages" / name, bytes);
      remote.PackageHash.emplace_back(name, Wrenfel::Hash::MD5Sum(bytes));
      local.PackageHash.emplace_back(name, Wrenfel::Hash::MD5Sum("old " + name));
      names_.push_back(std::move(name));
    }
    const std::string remoteText = remote.Serialize();
    WriteFile(root_ / "server" / "Packages.manifest", remoteText);
    WriteFile(root_ / "server" / "Packages.manifest.hash", Wrenfel::Hash::MD5Sum(remoteText));
    localManifest_ = local.Serialize();

    engine::Application::SetDataFolder((root_ / "data").string());
    Package::PackageConfig::EnablePackageMode = true;
    Package::PackageConfig::DownloadRetryCount = 1;
    server_ =
        std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{.root = root_ / "server"});
    server_->Start();
    Package::PackageConfig::UpdateUrl = {server_->BaseUrl()};
  }
  ~UpdateFixture() {
    server_->Stop();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The old set: every package present with other bytes than the server's.
  void ResetData() const {
    std::filesystem::remove_all(root_ / "data");
    for (const std::string& name : names_) WriteFile(root_ / "data" / "Packages" / name, "old " + name);
    WriteFile(root_ / "data" / "Packages.manifest", localManifest_);
    Wrenfel::Package::PackageLoader::PackageManifest =
        Wrenfel::Package::PackageManifest::Parse(localManifest_);
  }

  const std::filesystem::path& Root() const { return root_; }
  const std::vector<std::string>& Names() const { return names_; }
  std::string PackageUrl(const std::string& name) const { return server_->Url("/Packages/" + name); }

 private:
  std::filesystem::path root_;
  std::vector<std::string> names_;
  std::string localManifest_;
  std::unique_ptr<testserver::LoopbackServer> server_;
};

// The longest frames seen, in ms: of any frame of an update, and of the frames with downloads
// in flight before and after (the frame that finishes the last download also commits), in wall
// time and in the main thread's own processor time, which on a loaded machine leaves out the
// time other processes ran.
struct UpdateFrames {
  double longestMs = 0;
  double longestDownloadingMs = 0;
  double longestDownloadingCpuMs = 0;
};

inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct UpdateHost : engine::Component {};

// The timed loop of an update benchmark: each iteration resets the data folder (untimed), then
// starts an update and steps frames at framesPerSecond (0: uncapped) until it reports, for at
// most two minutes.
inline void RunUpdates(benchmark::State& state, const UpdateFixture& fixture, int framesPerSecond,
                       UpdateFrames& frames) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.ResetData();
    std::optional<bool> result;
    auto* host = engine::Object::Create("UpdateHost")->AddComponent<UpdateHost>();
    state.ResumeTiming();

    host->StartTask(Wrenfel::Package::PackageUpdater::UpdatePackage([&](bool ok) { result = ok; }));
    FramePacer pacer(framesPerSecond);
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!result && Clock::now() < end) {
      const bool downloading = engine::HttpClient::ActiveCount() > 0;
      const auto start = Clock::now();
      const double cpuStart = ThreadCpuMs();
      engine::Engine::Step();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      frames.longestMs = std::max(frames.longestMs, ms);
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
}

}  // namespace bench

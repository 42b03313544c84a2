// Large package sets. The manifest compare (new, changed, renamed and missing packages, and the
// packages the new set drops) and the manifest text of 100,000 packages, each against a goal in
// milliseconds; and an update of 1,000 packages of 8 KiB from a loopback server: its longest frame
// with the frame loop held at 60 frames per second, and its time with the loop uncapped beside
// libcurl's multi interface fetching the same 1,000 files to disk, every transfer at once, in the
// same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "Package/PackageManifest.h"
#include "Package/PackageUpdater.h"
#include "Utility/CoroutineRunner.h"
#include "Utility/Hash.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "tools/server/LoopbackServer.h"

namespace Wrenfel::Package {
// The updater's comparison, reached as its tests reach it.
struct PackageUpdaterTestPeer {
  // The two static forwarders only pass their arguments on, so the benchmark times the updater's
  // own comparison and not a copy of it. Both take the old manifest first; swapped, the dropped
  // packages would come out as new ones.
  static std::vector<std::string> ComparePackages(const PackageManifest& local, const PackageManifest& remote,
                                                  const std::filesystem::path& root) {
    return PackageUpdater::ComparePackages(local, remote, root);
  }
  static std::vector<std::string> RemovedPackages(const PackageManifest& local,
                                                  const PackageManifest& remote) {
    return PackageUpdater::RemovedPackages(local, remote);
  }
};
}  // namespace Wrenfel::Package

namespace {

namespace fs = std::filesystem;
using namespace Wrenfel;
using namespace Wrenfel::Package;
using Clock = std::chrono::steady_clock;

// The checks in BM_Compare100k rest on this count being divisible by 4, as BigSets treats the
// packages in groups of four.
constexpr int kBigSet = 100000;
constexpr int kUpdatePackages = 1000;
constexpr size_t kUpdatePackageSize = 8 << 10;

// Five groups of eight hex digits make 40 characters, plus the terminator. The first group is i
// itself, so names within a set cannot collide, and the same i with another salt gives another
// name: Name(0, 1) and Name(0, 2) differ in the second and fourth groups. The unsigned product
// wraps, which is well defined.
std::string Name(unsigned i, unsigned salt) {
  char text[41];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", i, salt, i * 2654435761u, salt ^ i, ~i);
  return text;
}

// 32 hex digits, the length of an MD5 in hex, but computed from no content. Digest(5, 1) and
// Digest(5, 2) differ only in the last digit, so a comparison has to read the whole text to tell
// them apart.
std::string Digest(unsigned i, unsigned version) {
  char text[33];
  std::snprintf(text, sizeof text, "%016x%016x", i, version);
  return text;
}

// Two sets of 100,000: a quarter of the packages renamed, a quarter changed, half kept (their
// files missing, so each is checked on the disk and found missed).
struct BigSets {
  PackageManifest local, remote;
  fs::path root = fs::temp_directory_path() / ("wrenfel-bench-bigset-" + std::to_string(::getpid()));
  BigSets() {
    local.AppVersion = remote.AppVersion = "1.0.0";
    local.Version = "1.0.0.1";
    remote.Version = "1.0.0.2";
    for (unsigned i = 0; i < kBigSet; ++i) {
      local.PackageHash.emplace_back(Name(i, 1), Digest(i, 1));
      // Of each four packages, the first gets a new name with its old digest and the second keeps
      // its name with a new digest; the other two are identical on both sides. So package 4 is
      // renamed, 5 is changed, 6 and 7 are kept.
      remote.PackageHash.emplace_back(Name(i, i % 4 == 0 ? 2 : 1), Digest(i, i % 4 == 1 ? 2 : 1));
    }
    // The folder stays empty, which is what makes the kept packages count as missing.
    fs::create_directories(root);
  }
  // The error_code overload reports a failed removal without throwing, since an exception leaving
  // a destructor would end the program.
  ~BigSets() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

BigSets& Sets() {
  static BigSets sets;
  return sets;
}

// Filled by Reporter and read by main after the runs. A benchmark left out by a filter leaves its
// figure at 0.
double compareMs = 0, serializeMs = 0, updateMs = 0, curlMs = 0;
double compareCpuMs = 0, serializeCpuMs = 0;

void BM_Compare100k(benchmark::State& state) {
  BigSets& sets = Sets();
  for (auto _ : state) {
    auto list = PackageUpdaterTestPeer::ComparePackages(sets.local, sets.remote, sets.root);
    auto removed = PackageUpdaterTestPeer::RemovedPackages(sets.local, sets.remote);
    // All 100,000 packages must be listed: 25,000 renamed, 25,000 changed and 50,000 missing on
    // the disk. The removed ones are the 25,000 old names of the renamed packages.
    if (list.size() != kBigSet || removed.size() != kBigSet / 4) state.SkipWithError("wrong comparison");
    benchmark::DoNotOptimize(list.data());
  }
}

void BM_Serialize100k(benchmark::State& state) {
  BigSets& sets = Sets();
  for (auto _ : state) {
    std::string text = sets.remote.Serialize();
    benchmark::DoNotOptimize(text.data());
  }
}

// --- The update -------------------------------------------------------------------------------

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anything reads it.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ManifestText(const std::string& version,
                         const std::vector<std::pair<std::string, std::string>>& hashes) {
  PackageManifest manifest;
  manifest.AppVersion = "1.0.0";
  manifest.Version = version;
  manifest.PackageHash = hashes;
  return manifest.Serialize();
}

// Processor time of the calling thread alone: work on other threads and time spent asleep are not
// in it. Only the difference of two readings on one thread means anything.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Holds the served files and the updater's data folder under one temporary root, with the process
// id in its name so that concurrent runs stay apart. The server keeps running until the fixture is
// destroyed at exit.
struct UpdateFixture {
  fs::path root = fs::temp_directory_path() / ("wrenfel-bench-bigupdate-" + std::to_string(::getpid()));
  std::vector<std::string> names;
  std::string localManifest;
  std::unique_ptr<testserver::LoopbackServer> server;
  // Maxima and a count over every capped run together; ResetData leaves them alone, and uncapped
  // runs do not touch them.
  double longestFrameMs = 0, longestFrameCpuMs = 0;
  int frames = 0;

  UpdateFixture() {
    std::vector<std::pair<std::string, std::string>> remote, local;
    for (unsigned i = 0; i < kUpdatePackages; ++i) {
      names.push_back(Name(i, 3));
      std::string bytes(kUpdatePackageSize, '\0');
      for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>((at * 31 + i * 7) >> 3);
      WriteFile(root / "server" / "Packages" / names.back(), bytes);
      remote.emplace_back(names.back(), Hash::MD5Sum(bytes));
      // This is the digest of exactly the text that ResetData writes for the package, so the old
      // set agrees with its own manifest while each digest differs from the remote one. Change
      // both places together.
      local.emplace_back(names.back(), Hash::MD5Sum("old " + names.back()));
    }
    std::string remoteManifest = ManifestText("1.0.0.2", remote);
    WriteFile(root / "server" / "Packages.manifest", remoteManifest);
    // The digest must be taken from the very text written as the manifest, so both use the same
    // string.
    WriteFile(root / "server" / "Packages.manifest.hash", Hash::MD5Sum(remoteManifest));
    localManifest = ManifestText("1.0.0.1", local);

    engine::Application::SetDataFolder((root / "data").string());
    PackageConfig::EnablePackageMode = true;
    PackageConfig::DownloadRetryCount = 1;
    server = std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{.root = root / "server"});
    server->Start();
    PackageConfig::UpdateUrl = {server->BaseUrl()};
  }
  ~UpdateFixture() {
    // The server stops before the files it serves are deleted.
    server->Stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Puts back both the files and the manifest held in memory, so that each run starts from the
  // same old set and has all 1,000 packages to fetch.
  void ResetData() {
    fs::remove_all(root / "data");
    for (const std::string& name : names) WriteFile(root / "data" / "Packages" / name, "old " + name);
    WriteFile(root / "data" / "Packages.manifest", localManifest);
    PackageLoader::PackageManifest = PackageManifest::Parse(localManifest);
  }
};

UpdateFixture& Update() {
  static UpdateFixture fixture;
  return fixture;
}

// An empty component, there only because StartTask needs one to run the update on.
struct UpdateHost : engine::Component {};

// One update; with a frame rate, each frame is followed by a wait for the next frame's start.
bool RunUpdate(UpdateFixture& f, double frameRate) {
  // Empty means still running; false means finished without success. The callback refers to this
  // local, which lives only as long as the call.
  std::optional<bool> result;
  auto* host = engine::Object::Create("UpdateHost")->AddComponent<UpdateHost>();
  host->StartTask(PackageUpdater::UpdatePackage([&](bool ok) { result = ok; }));
  const auto period =
      frameRate > 0 ? std::chrono::duration<double>(1.0 / frameRate) : std::chrono::duration<double>(0);
  auto next = Clock::now();
  // A stalled update ends here after 300 seconds and counts as failed.
  const auto end = Clock::now() + std::chrono::seconds(300);
  while (!result && Clock::now() < end) {
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuMs();
    engine::Engine::Step();
    if (frameRate > 0) {
      // Taken before the sleep, so the wait for the next frame is not part of the frame's time.
      f.longestFrameMs =
          std::max(f.longestFrameMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      f.longestFrameCpuMs = std::max(f.longestFrameCpuMs, ThreadCpuMs() - cpuStart);
      ++f.frames;
      // The deadline moves by a fixed period instead of restarting from now, so delays do not add
      // up. At 60 frames per second, a first frame of 20 ms is past its deadline of 16.7 ms and
      // does not wait; a second one of 5 ms ends at 25 ms and sleeps until 33.3 ms.
      next += std::chrono::duration_cast<Clock::duration>(period);
      std::this_thread::sleep_until(next);
    }
  }
  engine::Destroy(&host->GetObject());
  engine::Engine::Step();
  // An empty optional does not equal true, so a timeout returns false just as a failed update
  // does.
  return result == true;
}

// With the frame loop held at state.range(0) frames per second, or uncapped with 0.
void BM_Update1000(benchmark::State& state) {
  UpdateFixture& f = Update();
  for (auto _ : state) {
    // Rewriting the old files is kept out of the measured time.
    state.PauseTiming();
    f.ResetData();
    state.ResumeTiming();
    if (!RunUpdate(f, static_cast<double>(state.range(0)))) state.SkipWithError("the update did not succeed");
  }
}

// libcurl passes a size of 1, so the item count from fwrite is the byte count it expects back. A
// short write returns less, which fails the transfer and shows up in the failed count.
size_t ToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

// The anchor: every file requested at once on one multi handle, each written to its file.
void BM_CurlMulti1000(benchmark::State& state) {
  UpdateFixture& f = Update();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(f.root / "curl");
    fs::create_directories(f.root / "curl");
    state.ResumeTiming();
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> easies;
    std::vector<FILE*> files;
    for (const std::string& name : f.names) {
      FILE* file = std::fopen((f.root / "curl" / name).c_str(), "wb");
      CURL* easy = curl_easy_init();
      // libcurl copies the URL string, so the temporary may be destroyed after this call.
      curl_easy_setopt(easy, CURLOPT_URL, f.server->Url("/Packages/" + name).c_str());
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ToFile);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
      // Without this, an HTTP error page would be saved as the package and count as a success.
      curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
      curl_multi_add_handle(multi, easy);
      easies.push_back(easy);
      files.push_back(file);
    }
    // Starts at 1 only to enter the loop; curl_multi_perform then sets it. The poll is skipped
    // once nothing is running, so no idle wait is added at the end.
    int running = 1;
    while (running > 0) {
      curl_multi_perform(multi, &running);
      if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    int failed = 0, left = 0;
    // The results must be read before the handles are removed, as removing a handle discards its
    // message.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
      if (msg->msg == CURLMSG_DONE && msg->data.result != CURLE_OK) ++failed;
    for (CURL* easy : easies) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    // Closed after the easy handles are gone, so no callback can write to a closed file. Closing
    // flushes the buffered bytes, and that is part of the measured time.
    for (FILE* file : files) std::fclose(file);
    curl_multi_cleanup(multi);
    if (failed > 0) state.SkipWithError("curl failed");
  }
}

BENCHMARK(BM_Compare100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Serialize100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Real time is used because a capped run mostly sleeps. Its purpose is the frame figures in the
// fixture; Reporter does not keep its median.
BENCHMARK(BM_Update1000)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Update1000)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CurlMulti1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The medians, in milliseconds.
class Reporter : public MedianReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    MedianReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        if (run.run_name.function_name == "BM_Compare100k") {
          compareMs = run.GetAdjustedRealTime();
          compareCpuMs = run.GetAdjustedCPUTime();
        }
        if (run.run_name.function_name == "BM_Serialize100k") {
          serializeMs = run.GetAdjustedRealTime();
          serializeCpuMs = run.GetAdjustedCPUTime();
        }
        // The capped and uncapped runs share a function name, and so one entry in the base class's
        // map; the argument text tells them apart here.
        if (run.run_name.function_name == "BM_Update1000" && run.run_name.args == "0")
          updateMs = run.GetAdjustedRealTime();
        if (run.run_name.function_name == "BM_CurlMulti1000") curlMs = run.GetAdjustedRealTime();
      }
  }
};

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // A line per package would fill the output; the lines are still made and written to the log.
  engine::Console::SetEcho(false);
  // Both fixtures are built here so that their setup does not fall inside the first measured
  // iteration.
  Sets();
  Update();
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf(
      "longest frame of the update at 60 fps: %.1f ms, of which %.1f ms on the main thread's processor (%d "
      "frames in all runs)\n",
      Update().longestFrameMs, Update().longestFrameCpuMs, Update().frames);
  // On a loaded machine the wall times hold the time other processes ran; the processor times do not.
  std::printf("compare of 100,000 packages: %.1f ms of processor time; manifest text: %.1f ms\n",
              compareCpuMs, serializeCpuMs);
  std::printf("ratio: compare of 100,000 packages in ms = %.1f (goal <= 200)\n", compareMs);
  std::printf("ratio: manifest text of 100,000 packages in ms = %.1f (goal <= 200)\n", serializeMs);
  std::printf("ratio: longest frame of a 1,000 x 8 KiB update at 60 fps in ms = %.1f (goal <= 16)\n",
              Update().longestFrameMs);
  // Our time over the anchor's, so lower is better, the reverse of MedianReporter::Speed: 600 ms
  // against 500 ms gives 1.20. It prints 0.00 when the curl benchmark did not run.
  std::printf("ratio: 1,000 x 8 KiB update time vs curl multi, all at once = %.2f (goal <= 1.2)\n",
              curlMs > 0 ? updateMs / curlMs : 0.0);
  curl_global_cleanup();
  return 0;
}

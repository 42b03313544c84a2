// 16 downloads of 20 MB each from the loopback server into files: the engine's client, pumped by
// an uncapped loop and by a 60 fps frame loop, beside `curl --parallel --parallel-max 16` writing
// the same files, in the same run. Also the longest pump (the HTTP client's share of a main-thread
// frame) while the 16 downloads run: the bytes move on the client's network thread. At 60 fps the
// frames keep the player loop's schedule, so the figure holds the waits a real frame loop makes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchLoop.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "tools/server/LoopbackServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The same 16 stands in curl's --parallel-max and in the printed texts, so change them together.
constexpr int kFiles = 16;
// 20,971,520 bytes, an exact multiple of the 1 MiB block in MakeFiles. Another size must stay a
// multiple, or the files come out longer than SameSizes expects.
constexpr std::size_t kFileSize = 20u << 20;
constexpr int kRounds = 5;

struct Timing {
  double seconds = 0;
  double longestPumpMs = 0;
};

// Sorts its own copy and needs at least one value; five rounds give index 2.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every file is written as 20 blocks of a computed pattern, the same on each run. In file 0, byte
// 8 is (8 * 31) >> 3 = 31.
void MakeFiles(const fs::path& root) {
  fs::create_directories(root);
  std::string block(1u << 20, '\0');
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream out(root / ("p" + std::to_string(i)), std::ios::binary);
    for (std::size_t written = 0; written < kFileSize; written += block.size()) {
      for (std::size_t j = 0; j < block.size(); ++j)
        block[j] = static_cast<char>((j * 31 + written + i) >> 3);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
}

// Compares sizes only, not contents. A missing file sets ec and gives a size that cannot match, so
// it counts as incomplete.
bool SameSizes(const fs::path& folder) {
  for (int i = 0; i < kFiles; ++i) {
    std::error_code ec;
    if (fs::file_size(folder / ("p" + std::to_string(i)), ec) != kFileSize || ec) return false;
  }
  return true;
}

// framesPerSecond 0: pump back to back; otherwise one pump per frame at that rate.
Timing RunOurs(const testserver::LoopbackServer& server, const fs::path& out, double framesPerSecond) {
  // Old files go before the clock starts, so each round writes new ones and deleting is not timed.
  // What SameSizes sees later is the last round's output.
  fs::remove_all(out);
  fs::create_directories(out);
  std::vector<std::unique_ptr<engine::HttpRequest>> requests;
  Timing t;
  // Building and sending the requests is timed, just as curl's start-up is timed in RunCurl.
  auto start = Clock::now();
  for (int i = 0; i < kFiles; ++i) {
    requests.push_back(engine::HttpRequest::Get(server.Url("/p" + std::to_string(i))));
    requests.back()->SetOutputFile(out / ("p" + std::to_string(i)));
    requests.back()->Send();
  }
  bench::FramePacer pacer(framesPerSecond);
  // Only the pump is measured as longestPumpMs; the wait for the next frame counts in seconds
  // alone.
  while (engine::HttpClient::ActiveCount() > 0) {
    auto frameStart = Clock::now();
    engine::HttpClient::Pump();
    double pumpMs = std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count();
    t.longestPumpMs = std::max(t.longestPumpMs, pumpMs);
    // Once the last download is done there is no wait. Otherwise the total could grow by up to a
    // frame, about 16.7 ms at 60 fps.
    if (engine::HttpClient::ActiveCount() > 0) pacer.EndFrame();
  }
  t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A failed download is only named on stderr. The timing is still returned, and the size check in
  // main decides the result.
  for (auto& r : requests) {
    if (!r->Response().succeeded) std::fprintf(stderr, "download failed: %s\n", r->Response().error.c_str());
  }
  return t;
}

// Times the whole curl process, from its start to its end. longestPumpMs stays 0, since nothing is
// pumped here.
Timing RunCurl(const testserver::LoopbackServer& server, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  std::vector<std::string> args = {
      "curl",           "--silent", "--show-error", "--fail", "--no-progress-meter", "--parallel",
      "--parallel-max", "16"};
  // Each output option is paired with the URL that follows it, and the names match those RunOurs
  // writes, so SameSizes can check either folder.
  for (int i = 0; i < kFiles; ++i) {
    args.push_back("-o");
    args.push_back((out / ("p" + std::to_string(i))).string());
    args.push_back(server.Url("/p" + std::to_string(i)));
  }
  auto start = Clock::now();
  const bool ok = bench::RunProcess(args);
  Timing t;
  t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ok) std::fprintf(stderr, "curl failed\n");
  return t;
}

}  // namespace

int main() {
  fs::path work = fs::temp_directory_path() / ("wrenfel-http-bench-" + std::to_string(getpid()));
  MakeFiles(work / "www");
  testserver::ServerOptions options;
  options.root = work / "www";
  testserver::LoopbackServer server(options);
  server.Start();

  std::vector<double> curl, uncapped, paced, uncappedPump, pacedPump;
  // The three ways take turns within a round, so a slow spell of the machine is less likely to
  // fall on one of them alone.
  for (int round = 0; round < kRounds; ++round) {
    curl.push_back(RunCurl(server, work / "curl").seconds);
    Timing u = RunOurs(server, work / "ours", 0);
    uncapped.push_back(u.seconds);
    uncappedPump.push_back(u.longestPumpMs);
    Timing p = RunOurs(server, work / "ours60", 60);
    paced.push_back(p.seconds);
    pacedPump.push_back(p.longestPumpMs);
  }
  // Has to come before the folder is removed below.
  bool complete = SameSizes(work / "curl") && SameSizes(work / "ours") && SameSizes(work / "ours60");
  server.Stop();
  fs::remove_all(work);

  std::printf("16 x 20 MB to disk, median of %d rounds\n", kRounds);
  std::printf("  curl --parallel          %8.3f s\n", Median(curl));
  std::printf("  engine, uncapped loop    %8.3f s  (longest pump %.2f ms)\n", Median(uncapped),
              Median(uncappedPump));
  std::printf("  engine, 60 fps frames    %8.3f s  (longest pump %.2f ms)\n", Median(paced),
              Median(pacedPump));
  if (!complete) std::printf("  some files came out incomplete\n");
  // Below 1 the engine was faster: 0.9 s against curl's 1.0 s prints 0.90.
  std::printf("ratio: 16x20MB uncapped vs curl --parallel = %.2f (goal <= 1.0)\n",
              Median(uncapped) / Median(curl));
  std::printf("ratio: 16x20MB at 60 fps vs curl --parallel = %.2f (goal <= 1.1)\n",
              Median(paced) / Median(curl));
  // This takes the worst of all the rounds, while the table above shows the median of each round's
  // longest pump, so the two figures can differ.
  std::printf("ratio: longest pump at 60 fps during 16 downloads, ms = %.2f (goal < 4)\n",
              *std::max_element(pacedPump.begin(), pacedPump.end()));
  return complete ? 0 : 1;
}

// Start-up with everything cached: the player started as a new process against the demo servers
// at 60 frames per second, as on the phone, from the start of the process to the start of the
// next scene (the player's hand-over line), with the frames it took and the time of each launch
// step, beside the loopback round trips those steps must make: the three analytics health probes
// at once, then the catalog's digest, each on a new HTTPS connection as the player makes them,
// with libcurl. Rounds alternate the two, so both see the same machine; the medians are compared.
//
// The required frames (docs/boot-chain.md): the boot scene's frame, then one frame or more for
// each wait of the chain: the probes (as many frames as their round trip lasts at 60 fps), the
// catalog's initialisation, its digest (likewise), the metadata images, the game modules and the
// next scene. The floor is the start-up at 60 fps had it taken only those frames.
//
// Before the rounds: the demo content is built, the servers started and the player run once with
// --yes, so the catalog, the bundle, the packages and the preferences are all in place. Each run
// stops a little after the hand-over (--frames): what the demo's game scene does next (its sign-in
// needs the account service and the Java layer, which this bench does not start) is not measured.
#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/demoserver/DemoServers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;
constexpr int kSlowHostMs = 100;
constexpr double kFrameRate = 60;
constexpr double kFrameMs = 1000.0 / kFrameRate;
// Frames each player run lasts: enough for the hand-over (about 10 at 60 fps) with room to spare.
constexpr int kRunFrames = 90;

// Frames a wait of this many milliseconds takes at 60 fps: at least the one after the frame that
// started it.
double FramesFor(double ms) { return std::max(1.0, std::ceil(ms / kFrameMs)); }

// The launch steps as the boot chain logs them, then the player's hand-over line.
const std::vector<std::string> kSteps = {"SetupLocalization", "CheckRemoteContent", "AOTMetadataAssembly",
                                         "HotUpdateDlls"};
constexpr const char* kHandOver = "Start-up handed over to the scene ";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "startup bench: %s\n", what.c_str());
  std::exit(1);
}

std::map<std::string, std::string> ReadEnvFile(const fs::path& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  if (!in) Die("cannot read " + path.string() + " (build the tree first)");
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
      value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// One player run: when each launch step's line and the hand-over line arrived, the frame of the
// hand-over, and the exit status.
struct PlayerRun {
  std::map<std::string, double> stepMs;
  double handOverMs = -1;
  long frame = -1;
  int status = -1;
  std::string output;
};

PlayerRun RunPlayer(const std::string& player, const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) Die("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> argv{const_cast<char*>(player.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  PlayerRun run;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, player.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    Die("cannot start " + player);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  std::string pending;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    const double at = Ms(Clock::now() - start);
    pending.append(buffer, static_cast<std::size_t>(got));
    for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      run.output += line + "\n";
      // Log lines carry a time stamp and a blank before the message.
      const std::string message = line.substr(line.find(' ') == std::string::npos ? 0 : line.find(' ') + 1);
      for (const auto& step : kSteps)
        if (message == step && !run.stepMs.count(step)) run.stepMs[step] = at;
      if (line.rfind(kHandOver, 0) == 0 && run.handOverMs < 0) {
        run.handOverMs = at;
        if (auto frame = line.find(" in frame "); frame != std::string::npos)
          run.frame = std::strtol(line.c_str() + frame + 10, nullptr, 10);
      }
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The start-up's round trips with libcurl: the probes side by side, then the catalog digest.
struct RoundTrips {
  double probesMs = 0;
  double digestMs = 0;
};

CURL* NewRequest(const std::string& url, const std::string& caBundle, std::string* body) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 5L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(
      easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, body);
  return easy;
}

RoundTrips MeasureRoundTrips(const std::vector<std::string>& hosts, const std::string& digestUrl,
                             const std::string& caBundle) {
  RoundTrips trips;
  auto start = Clock::now();
  CURLM* multi = curl_multi_init();
  std::vector<std::string> bodies(hosts.size());
  std::vector<CURL*> probes;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    probes.push_back(NewRequest("https://" + hosts[i] + "/health-check", caBundle, &bodies[i]));
    curl_multi_add_handle(multi, probes.back());
  }
  for (int running = 1; running > 0;) {
    curl_multi_perform(multi, &running);
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  for (CURL* probe : probes) {
    curl_multi_remove_handle(multi, probe);
    curl_easy_cleanup(probe);
  }
  curl_multi_cleanup(multi);
  trips.probesMs = Ms(Clock::now() - start);

  start = Clock::now();
  std::string digest;
  CURL* easy = NewRequest(digestUrl, caBundle, &digest);
  if (curl_easy_perform(easy) != CURLE_OK || digest.empty()) Die("the catalog digest did not arrive");
  curl_easy_cleanup(easy);
  trips.digestMs = Ms(Clock::now() - start);
  return trips;
}

}  // namespace

int main() {
  const auto tools = ReadEnvFile(DEMO_TOOLS_ENV);
  const fs::path run = BENCH_RUN_DIR;
  const std::string build = fs::path(DEMO_TOOLS_ENV).parent_path().parent_path().string();
  if (std::system(("bash '" + std::string(DEMO_SOURCE_DIR) + "/build-content.sh' '" + build + "' '" +
                   run.string() + "' >/dev/null")
                      .c_str()) != 0)
    Die("the demo content build failed");

  demoserver::DemoServers servers({.contentFolder = run / "served",
                                   .stateFolder = run / "server",
                                   .slowMs = kSlowHostMs,
                                   .log = nullptr});
  servers.Start();
  // The same analytics template as the demo: the down host first, the fast one last.
  std::string analytics = ReadText(fs::path(DEMO_SOURCE_DIR) / "resources/Analytics/Default.json.in");
  Replace(analytics, "@ANALYTICS_FALLBACK@", servers.DownHost());
  Replace(analytics, "@ANALYTICS_DOWN@", servers.DownHost());
  Replace(analytics, "@ANALYTICS_SLOW@", servers.SlowHost());
  Replace(analytics, "@ANALYTICS_FAST@", servers.FastHost());
  fs::create_directories(run / "resources/Analytics");
  std::ofstream(run / "resources/Analytics/Default.json") << analytics;

  fs::remove_all(run / "data");
  const std::vector<std::string> args = {"--data",           (run / "data").string(),
                                         "--shipped",        (run / "shipped").string(),
                                         "--resources",      (run / "resources").string(),
                                         "--content-server", servers.ContentUrl(),
                                         "--ca-bundle",      servers.CaBundle().string(),
                                         "--language",       "English",
                                         "--rate",           std::to_string(static_cast<int>(kFrameRate)),
                                         "--frames",         std::to_string(kRunFrames)};
  std::vector<std::string> firstArgs = args;
  firstArgs.push_back("--yes");
  const PlayerRun first = RunPlayer(tools.at("DEMO_PLAYER"), firstArgs);
  if (first.handOverMs < 0 || first.status >= 128)
    Die("the first run (filling the cache) did not hand over:\n" + first.output);

  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::vector<std::string> hosts = {servers.DownHost(), servers.SlowHost(), servers.FastHost()};
  const std::string digestUrl = servers.ContentUrl() + "/static/Update/Catalog/catalog.hash";

  std::vector<double> startup, frames, trips, probes, digests;
  std::map<std::string, std::vector<double>> steps;
  for (int round = 0; round < kRounds; ++round) {
    const RoundTrips t = MeasureRoundTrips(hosts, digestUrl, servers.CaBundle().string());
    const PlayerRun p = RunPlayer(tools.at("DEMO_PLAYER"), args);
    if (p.handOverMs < 0 || p.status >= 128) Die("a cached run did not hand over:\n" + p.output);
    if (p.output.find("[y/n]") != std::string::npos) Die("a cached run asked a question:\n" + p.output);
    startup.push_back(p.handOverMs);
    frames.push_back(static_cast<double>(p.frame));
    for (const auto& [step, ms] : p.stepMs) steps[step].push_back(ms);
    probes.push_back(t.probesMs);
    digests.push_back(t.digestMs);
    trips.push_back(t.probesMs + t.digestMs);
  }
  servers.Stop();
  curl_global_cleanup();

  std::printf("start-up with everything cached, process start to the next scene (median of %d runs):\n",
              kRounds);
  std::printf("  total %.1f ms, hand-over in frame %.0f at %.0f fps\n", Median(startup), Median(frames),
              kFrameRate);
  double previous = 0;
  const char* names[] = {"process start and analytics start (probes)", "locale", "remote content check",
                         "metadata images", "game modules and scene load"};
  for (std::size_t i = 0; i <= kSteps.size(); ++i) {
    const double at = i < kSteps.size() ? Median(steps[kSteps[i]]) : Median(startup);
    std::printf("  %-44s %7.1f ms (until %s)\n", names[i], at - previous,
                i < kSteps.size() ? kSteps[i].c_str() : "the hand-over");
    previous = at;
  }
  std::printf("loopback round trips the steps must make (libcurl, new HTTPS connections):\n");
  std::printf("  3 health probes at once (one host refuses, one waits %d ms) %.1f ms\n", kSlowHostMs,
              Median(probes));
  std::printf("  catalog digest                                        %.1f ms\n", Median(digests));
  std::printf("  total                                                 %.1f ms\n", Median(trips));

  // The boot scene's frame, then the waits of the chain (docs/boot-chain.md).
  const double probeFrames = FramesFor(Median(probes));
  const double digestFrames = FramesFor(Median(digests));
  const double required = 1 + probeFrames + 1 + digestFrames + 1 + 1 + 1;
  const double measured = Median(frames);
  // Frames are spaced by the frame time, so each frame beyond the required ones costs one.
  const double floorMs = Median(startup) - (measured - required) * kFrameMs;
  std::printf(
      "required frames: 1 boot scene + %.0f probes + 1 catalog initialisation + %.0f digest + 1 metadata "
      "+ 1 modules + 1 next scene = %.0f\n",
      probeFrames, digestFrames, required);
  std::printf("  floor at %.0f fps %.1f ms; measured %.1f ms\n", kFrameRate, floorMs, Median(startup));
  std::printf("ratio: start-up frames at 60 fps / required frames = %.2f (goal <= 1.00)\n",
              measured / required);
  std::printf("ratio: start-up ms at 60 fps / required-frames floor = %.2f (goal <= 1.00)\n",
              Median(startup) / floorMs);
  return 0;
}

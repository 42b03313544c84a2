// wrenfel-demoserver: the demo's content server and analytics hosts in one process.
#include <signal.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <string>

#include "tools/demoserver/DemoServers.h"

namespace {

const char* kUsage = R"(usage: wrenfel-demoserver --content DIR --state DIR [options]
  --content DIR      serve the files below DIR (package server layout and remote catalog)
  --state DIR        where certificates, the CA bundle, server.env and events.jsonl go
  --slow-ms N        how long the slow analytics host waits before each answer (default 300)
  --max-seconds N    stop by itself after N seconds (default 900; 0: never)
Prints the addresses once everything listens; stops on SIGINT or SIGTERM, or when the process
that started it ends.
)";

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "wrenfel-demoserver: " << problem << "\n" << kUsage;
  std::exit(2);
}

int ToInt(const std::string& text, const std::string& flag) {
  try {
    std::size_t used = 0;
    int value = std::stoi(text, &used);
    if (used == text.size() && value >= 0) return value;
  } catch (const std::exception&) {
  }
  Usage("bad number for " + flag + ": " + text);
}

}  // namespace

int main(int argc, char** argv) {
  demoserver::DemoOptions options;
  int maxSeconds = 900;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(flag + " needs a value");
      return argv[++i];
    };
    if (flag == "--content") {
      options.contentFolder = value();
    } else if (flag == "--state") {
      options.stateFolder = value();
    } else if (flag == "--slow-ms") {
      options.slowMs = ToInt(value(), flag);
    } else if (flag == "--max-seconds") {
      maxSeconds = ToInt(value(), flag);
    } else if (flag == "--help" || flag == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      Usage("unknown option " + flag);
    }
  }
  if (options.contentFolder.empty() || options.stateFolder.empty())
    Usage("--content and --state are required");

  // The server threads inherit this mask, so the stop signals reach only the wait below. A script
  // that dies without stopping us still ends us: the parent's death sends SIGTERM.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  demoserver::DemoServers servers(options);
  try {
    servers.Start();
  } catch (const std::exception& e) {
    std::cerr << "wrenfel-demoserver: " << e.what() << "\n";
    return 1;
  }
  std::printf("content server on %s\n", servers.ContentUrl().c_str());
  std::printf("analytics hosts: fast %s, slow %s (+%d ms), down %s\n", servers.FastHost().c_str(),
              servers.SlowHost().c_str(), options.slowMs, servers.DownHost().c_str());
  std::fflush(stdout);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  for (;;) {
    timespec wait{1, 0};
    if (maxSeconds > 0 && std::chrono::steady_clock::now() >= deadline) {
      std::printf("stopping after %d seconds\n", maxSeconds);
      break;
    }
    int signal = sigtimedwait(&stopSignals, nullptr, &wait);
    if (signal == SIGINT || signal == SIGTERM) break;
  }
  servers.Stop();

  std::map<std::string, int> byPath;
  for (const auto& request : servers.ContentRequests()) ++byPath[request.method + " " + request.path];
  std::printf("content server answered:\n");
  for (const auto& [path, count] : byPath) std::printf("  %2d x %s\n", count, path.c_str());
  std::printf("stopped\n");
  return 0;
}

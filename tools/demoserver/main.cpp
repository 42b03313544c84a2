// wrenfel-demoserver: the demo's content server and analytics hosts in one process.
#include <signal.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <map>
#include <string>

#include "tools/cli/CommandLine.h"
#include "tools/demoserver/DemoServers.h"

int main(int argc, char** argv) {
  demoserver::DemoOptions options;
  // These 900 seconds hold unless --max-seconds is given; 0 turns the limit off in the loop below.
  int maxSeconds = 900;
  auto app =
      toolcli::MakeApp("wrenfel-demoserver", "The demo's content server and analytics hosts in one process.");
  app->footer(
      "Prints the addresses once everything listens; stops on SIGINT or SIGTERM, or when the process\n"
      "that started it ends.");
  app->add_option("--content", options.contentFolder,
                  "serve the files below DIR (package server layout and remote catalog)")
      ->type_name("DIR")
      ->required();
  app->add_option("--state", options.stateFolder,
                  "where certificates, the CA bundle, server.env and events.jsonl go")
      ->type_name("DIR")
      ->required();
  // Range refuses a negative wait while parsing. Its description is blanked so that the usage does
  // not show the long number range.
  app->add_option("--slow-ms", options.slowMs,
                  "how long the slow analytics host waits before each answer (default 300)")
      ->type_name("N")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()).description(""));
  app->add_option("--max-seconds", maxSeconds, "stop by itself after N seconds (default 900; 0: never)")
      ->type_name("N")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()).description(""));
  if (auto status = toolcli::Parse(*app, argc, argv)) return *status;

  // The server threads inherit this mask, so the stop signals reach only the wait below. A script
  // that dies without stopping us still ends us: the parent's death sends SIGTERM.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // sigtimedwait below needs these signals blocked. Left unblocked, SIGINT or SIGTERM would by
  // default end the process at once, without Stop or the summary.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  demoserver::DemoServers servers(options);
  try {
    // Servers that had already started when this throws are stopped by the destructor on return.
    servers.Start();
  } catch (const std::exception& e) {
    std::cerr << "wrenfel-demoserver: " << e.what() << "\n";
    return 1;
  }
  std::printf("content server on %s\n", servers.ContentUrl().c_str());
  std::printf("analytics hosts: fast %s, slow %s (+%d ms), down %s\n", servers.FastHost().c_str(),
              servers.SlowHost().c_str(), options.slowMs, servers.DownHost().c_str());
  // Output to a pipe or file is buffered, so without the flush a script reading it would not see
  // the addresses while the servers run.
  std::fflush(stdout);

  // The steady clock does not jump when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  for (;;) {
    // A wait ends after one second at the latest, with -1, which matches neither signal, and the
    // loop looks at the deadline again. With 900 seconds the stop thus comes about a second late
    // at most.
    timespec wait{1, 0};
    if (maxSeconds > 0 && std::chrono::steady_clock::now() >= deadline) {
      std::printf("stopping after %d seconds\n", maxSeconds);
      break;
    }
    int signal = sigtimedwait(&stopSignals, nullptr, &wait);
    if (signal == SIGINT || signal == SIGTERM) break;
  }
  // Stopped before counting, so that the summary covers the whole run.
  servers.Stop();

  std::map<std::string, int> byPath;
  // The key joins method and path, so GET and HEAD of one path are counted apart; the map prints
  // them in sorted order.
  for (const auto& request : servers.ContentRequests()) ++byPath[request.method + " " + request.path];
  std::printf("content server answered:\n");
  for (const auto& [path, count] : byPath) std::printf("  %2d x %s\n", count, path.c_str());
  std::printf("stopped\n");
  return 0;
}

// wrenfel-server: the loopback test server as a program, for the demo and for manual runs.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/cli/CommandLine.h"
#include "tools/server/LoopbackServer.h"

namespace {

// "[PATH@]KIND=VALUE" folded into the fault of that path (empty path: every path). Returns what
// is wrong with it, nothing when it is good.
std::optional<std::string> ParseFault(const std::string& spec,
                                      std::vector<std::pair<std::string, testserver::Fault>>& faults) {
  std::string path;
  std::string rest = spec;
  // Splits at the first "@": "/a@status=503" gives the path "/a" and the rest "status=503".
  // Without one the path stays empty, which main takes to mean every path.
  if (auto at = spec.find('@'); at != std::string::npos) {
    path = spec.substr(0, at);
    rest = spec.substr(at + 1);
  }
  auto eq = rest.find('=');
  if (eq == std::string::npos) return "bad fault: " + spec;
  std::string kind = rest.substr(0, eq);
  std::string value = rest.substr(eq + 1);
  // Requires the whole text to be a number: stoi reads "50ms" as 50 but uses 2 of 4 characters, so
  // it is refused. Missing digits and values out of range arrive as exceptions.
  auto number = [&](const std::string& text, int& out) {
    try {
      std::size_t used = 0;
      out = std::stoi(text, &used);
      return used == text.size();
    } catch (const std::exception&) {
      return false;
    }
  };
  testserver::Fault* fault = nullptr;
  for (auto& [p, f] : faults) {
    // Finding the earlier entry lets options add up: "/a@delay=50" and "/a@status=503" become one
    // fault. SetFault replaces what a path had, so separate entries would lose the first.
    if (p == path) fault = &f;
  }
  // The pointer is valid only until the vector grows again, so it must not outlive this call.
  if (fault == nullptr) fault = &faults.emplace_back(path, testserver::Fault{}).second;
  int n = 0, interval = 0;
  if (kind == "delay") {
    if (!number(value, n)) return "bad number for delay: " + value;
    fault->delayMs = n;
  } else if (kind == "status") {
    if (!number(value, n)) return "bad number for status: " + value;
    fault->status = n;
  } else if (kind == "truncate") {
    if (!number(value, n)) return "bad number for truncate: " + value;
    fault->truncate = n != 0;
  } else if (kind == "slow") {
    // The value "1024/50" means pieces of 1024 bytes with 50 ms between them.
    auto slash = value.find('/');
    if (slash == std::string::npos) return "slow needs BYTES/MS: " + value;
    if (!number(value.substr(0, slash), n) || !number(value.substr(slash + 1), interval))
      return "bad number for slow: " + value;
    fault->trickleBytes = static_cast<std::size_t>(n);
    fault->trickleIntervalMs = interval;
  } else {
    return "unknown fault kind: " + kind;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  testserver::ServerOptions options;
  std::optional<std::string> postLog;
  std::optional<std::string> portFile;
  int maxSeconds = 0;
  std::vector<std::string> textSpecs, faultSpecs;

  auto app = toolcli::MakeApp("wrenfel-server", "The loopback test server as a program.");
  app->footer("Prints \"listening on <address>\" once it listens; stops on SIGINT or SIGTERM.");
  app->add_option("--root", options.root, "serve the files below DIR")->type_name("DIR");
  app->add_option("--port", options.port, "listen on 127.0.0.1:N (default: an ephemeral port)")
      ->type_name("N");
  app->add_flag("--https", options.https, "TLS with a certificate generated at start");
  app->add_option("--cert", options.certificateFile,
                  "where that certificate is written (default: a file in the temp folder)")
      ->type_name("FILE");
  auto* postPath =
      app->add_option("--post-path", options.postPath, "accept POSTs to PATH")->type_name("PATH");
  app->add_option("--post-log", postLog, "append the body of each such POST to FILE, one per line")
      ->type_name("FILE")
      ->needs(postPath);
  // Each occurrence takes exactly one value, and repeated options are all kept.
  app->add_option("--text", textSpecs, "answer GET PATH with TEXT")
      ->type_name("PATH=TEXT")
      ->allow_extra_args(false)
      ->take_all();
  app->add_option("--fault", faultSpecs,
                  "for PATH, or every path: delay=MS, status=CODE, truncate=1, slow=BYTES/MS")
      ->type_name("[PATH@]KIND=VALUE")
      ->allow_extra_args(false)
      ->take_all();
  app->add_option("--port-file", portFile, "write the port number to FILE once listening")->type_name("FILE");
  app->add_option("--max-seconds", maxSeconds, "stop by itself after N seconds")->type_name("N");
  app->add_option("--threads", options.threads, "connections answered at the same time (default 32)")
      ->type_name("N");
  if (auto status = toolcli::Parse(*app, argc, argv)) return *status;

  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& spec : textSpecs) {
    auto eq = spec.find('=');
    // Needs a path before the first "=". The text may be empty or contain more of them: "/a=b=c"
    // answers "/a" with "b=c".
    if (eq == std::string::npos || eq == 0) return toolcli::Refuse(*app, "bad --text: " + spec);
    texts.emplace_back(spec.substr(0, eq), spec.substr(eq + 1));
  }
  std::vector<std::pair<std::string, testserver::Fault>> faults;
  for (const auto& spec : faultSpecs) {
    if (auto problem = ParseFault(spec, faults)) return toolcli::Refuse(*app, *problem);
  }

  // The server's threads inherit this mask, so the signals reach only the wait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // sigtimedwait also needs the signals blocked; otherwise their default action would end the
  // process before the server is stopped.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  testserver::LoopbackServer server(options);
  // Content and faults are in place before Start, so the very first request already sees them.
  for (auto& [path, text] : texts) server.AddFile(path, text, "text/plain");
  for (auto& [path, fault] : faults) {
    if (path.empty()) {
      server.SetFaultForAll(fault);
    } else {
      server.SetFault(path, fault);
    }
  }
  std::mutex logMutex;
  if (postLog) {
    // A handler takes precedence over the built-in answer for the post path, so it has to reply
    // "ok" itself. The mutex keeps lines whole when POSTs arrive on several threads.
    server.AddHandler(options.postPath, [&](const testserver::RecordedRequest& request) {
      std::lock_guard lock(logMutex);
      // The temporary stream is closed at the end of the statement, so the line has been handed to
      // the file before the client gets its answer.
      std::ofstream(*postLog, std::ios::app | std::ios::binary) << request.body << '\n';
      return testserver::Reply{200, "ok"};
    });
  }

  try {
    server.Start();
  } catch (const std::exception& e) {
    std::cerr << "wrenfel-server: " << e.what() << "\n";
    return 1;
  }
  if (portFile) {
    // Written under another name, closed, and then renamed, so a script waiting for the file never
    // reads it half written. As this happens after Start, the port already accepts connections
    // when the file appears.
    std::string temp = *portFile + ".new";
    { std::ofstream(temp) << server.Port() << '\n'; }
    if (std::rename(temp.c_str(), portFile->c_str()) != 0) {
      std::cerr << "wrenfel-server: cannot write " << *portFile << "\n";
      return 1;
    }
  }
  std::cout << "listening on " << server.BaseUrl() << "\n";
  if (options.https) std::cout << "certificate " << server.CertificateFile().string() << "\n";
  // Output to a pipe is buffered, and a parent process may be waiting for the address.
  std::cout.flush();

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  for (;;) {
    // Waits in steps of at most one second. With a limit of 3 seconds the last step is shortened
    // to what is left, and the next pass finds nothing left and ends. A limit of zero means
    // waiting for a signal alone.
    timespec wait{1, 0};
    if (maxSeconds > 0) {
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::nanoseconds::zero()) break;
      if (left < std::chrono::seconds(1)) {
        // The nanosecond field must stay below one second's worth, which the condition ensures.
        wait = {0, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count())};
      }
    }
    // Returns -1 on a timeout, which matches neither signal, so the loop goes round and checks the
    // deadline again.
    int signal = sigtimedwait(&stopSignals, nullptr, &wait);
    if (signal == SIGINT || signal == SIGTERM) break;
  }
  server.Stop();
  std::cout << "stopped\n";
  return 0;
}

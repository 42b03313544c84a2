// wrenfel-server: the loopback test server as a program, for the demo and for manual runs.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/server/LoopbackServer.h"

namespace {

const char* kUsage = R"(usage: wrenfel-server [options]
  --root DIR                 serve the files below DIR
  --port N                   listen on 127.0.0.1:N (default: an ephemeral port)
  --https                    TLS with a certificate generated at start
  --cert FILE                where that certificate is written (default: a file in the temp folder)
  --post-path PATH           accept POSTs to PATH
  --post-log FILE            append the body of each such POST to FILE, one per line
  --text PATH=TEXT           answer GET PATH with TEXT
  --fault [PATH@]KIND=VALUE  for PATH, or every path: delay=MS, status=CODE, truncate=1, slow=BYTES/MS
  --port-file FILE           write the port number to FILE once listening
  --max-seconds N            stop by itself after N seconds
  --threads N                connections answered at the same time (default 32)
Prints "listening on <address>" once it listens; stops on SIGINT or SIGTERM.
)";

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "wrenfel-server: " << problem << "\n" << kUsage;
  std::exit(2);
}

int ToInt(const std::string& text, const std::string& flag) {
  try {
    std::size_t used = 0;
    int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  Usage("bad number for " + flag + ": " + text);
}

// "[PATH@]KIND=VALUE" folded into the fault of that path (empty path: every path).
void ParseFault(const std::string& spec, std::vector<std::pair<std::string, testserver::Fault>>& faults) {
  std::string path;
  std::string rest = spec;
  if (auto at = spec.find('@'); at != std::string::npos) {
    path = spec.substr(0, at);
    rest = spec.substr(at + 1);
  }
  auto eq = rest.find('=');
  if (eq == std::string::npos) Usage("bad fault: " + spec);
  std::string kind = rest.substr(0, eq);
  std::string value = rest.substr(eq + 1);
  testserver::Fault* fault = nullptr;
  for (auto& [p, f] : faults) {
    if (p == path) fault = &f;
  }
  if (fault == nullptr) fault = &faults.emplace_back(path, testserver::Fault{}).second;
  if (kind == "delay") {
    fault->delayMs = ToInt(value, "delay");
  } else if (kind == "status") {
    fault->status = ToInt(value, "status");
  } else if (kind == "truncate") {
    fault->truncate = ToInt(value, "truncate") != 0;
  } else if (kind == "slow") {
    auto slash = value.find('/');
    if (slash == std::string::npos) Usage("slow needs BYTES/MS: " + value);
    fault->trickleBytes = static_cast<std::size_t>(ToInt(value.substr(0, slash), "slow"));
    fault->trickleIntervalMs = ToInt(value.substr(slash + 1), "slow");
  } else {
    Usage("unknown fault kind: " + kind);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testserver::ServerOptions options;
  std::optional<std::string> postLog;
  std::optional<std::string> portFile;
  int maxSeconds = 0;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, testserver::Fault>> faults;

  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(flag + " needs a value");
      return argv[++i];
    };
    if (flag == "--root") {
      options.root = value();
    } else if (flag == "--port") {
      options.port = ToInt(value(), flag);
    } else if (flag == "--https") {
      options.https = true;
    } else if (flag == "--cert") {
      options.certificateFile = value();
    } else if (flag == "--post-path") {
      options.postPath = value();
    } else if (flag == "--post-log") {
      postLog = value();
    } else if (flag == "--text") {
      std::string spec = value();
      auto eq = spec.find('=');
      if (eq == std::string::npos || eq == 0) Usage("bad --text: " + spec);
      texts.emplace_back(spec.substr(0, eq), spec.substr(eq + 1));
    } else if (flag == "--fault") {
      ParseFault(value(), faults);
    } else if (flag == "--port-file") {
      portFile = value();
    } else if (flag == "--max-seconds") {
      maxSeconds = ToInt(value(), flag);
    } else if (flag == "--threads") {
      options.threads = ToInt(value(), flag);
    } else if (flag == "--help" || flag == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      Usage("unknown option " + flag);
    }
  }
  if (postLog && options.postPath.empty()) Usage("--post-log needs --post-path");

  // The server's threads inherit this mask, so the signals reach only the wait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  testserver::LoopbackServer server(options);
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
    server.AddHandler(options.postPath, [&](const testserver::RecordedRequest& request) {
      std::lock_guard lock(logMutex);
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
    std::string temp = *portFile + ".new";
    { std::ofstream(temp) << server.Port() << '\n'; }
    if (std::rename(temp.c_str(), portFile->c_str()) != 0) {
      std::cerr << "wrenfel-server: cannot write " << *portFile << "\n";
      return 1;
    }
  }
  std::cout << "listening on " << server.BaseUrl() << "\n";
  if (options.https) std::cout << "certificate " << server.CertificateFile().string() << "\n";
  std::cout.flush();

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  for (;;) {
    timespec wait{1, 0};
    if (maxSeconds > 0) {
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::nanoseconds::zero()) break;
      if (left < std::chrono::seconds(1)) {
        wait = {0, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count())};
      }
    }
    int signal = sigtimedwait(&stopSignals, nullptr, &wait);
    if (signal == SIGINT || signal == SIGTERM) break;
  }
  server.Stop();
  std::cout << "stopped\n";
  return 0;
}

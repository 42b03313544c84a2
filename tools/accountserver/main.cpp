// wrenfel-accountserver: the reference account service, over HTTPS on 127.0.0.1.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/accountserver/AccountServer.h"

namespace {

const char* kUsage = R"(usage: wrenfel-accountserver --config FILE --data DIR [--cert FILE] [--port N]
  --config FILE   the games, their keys and their content (JSON)
  --data DIR      where the database (accountservice.db) lives; made when missing
  --cert FILE     where the generated certificate goes (clients use it as their CA bundle)
  --port N        the port on 127.0.0.1 (default 0: any free port)
Prints the port on the first line of its output once it listens; stops on SIGINT or SIGTERM.
)";

// Exit status 2 marks a bad command line; a failure to load or start returns 1 from main.
[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "wrenfel-accountserver: " << problem << "\n" << kUsage;
  std::exit(2);
}

}  // namespace

// Reads the options, blocks the stop signals, starts the server, prints its port and then sleeps
// until a signal asks it to stop.
int main(int argc, char** argv) {
  std::string configFile, dataFolder, certFile;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // Advances i past the value, so the loop does not read it as an option. The next argument is
    // taken whatever it looks like.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(flag + " needs a value");
      return argv[++i];
    };
    if (flag == "--config") {
      configFile = value();
    } else if (flag == "--data") {
      dataFolder = value();
    } else if (flag == "--cert") {
      certFile = value();
    } else if (flag == "--port") {
      std::string text = value();
      char* end = nullptr;
      long n = std::strtol(text.c_str(), &end, 10);
      // end must reach the terminator, so "80x" is refused. Empty text would pass that test and
      // needs its own; a number too big for long comes back as the largest long and fails the
      // range check.
      if (text.empty() || *end != '\0' || n < 0 || n > 65535) Usage("bad port: " + text);
      port = static_cast<int>(n);
    } else if (flag == "--help" || flag == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      Usage("unknown option " + flag);
    }
  }
  if (configFile.empty() || dataFolder.empty()) Usage("--config and --data are required");

  // The server threads inherit this mask, so the stop signals reach only the wait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed then returns an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  accountserver::ServerOptions options;
  // Declared outside the try block because the server must outlive it, through the wait and the
  // stop.
  std::unique_ptr<accountserver::AccountServer> server;
  try {
    options.config = accountserver::ServiceConfig::Load(configFile);
    options.dataFolder = dataFolder;
    options.certificateFile = certFile;
    options.port = port;
    server = std::make_unique<accountserver::AccountServer>(std::move(options));
    server->Start();
  } catch (const std::exception& e) {
    std::cerr << "wrenfel-accountserver: " << e.what() << "\n";
    return 1;
  }
  std::printf("%d\n", server->Port());
  // Output to a pipe is buffered, and the process is about to block; without the flush a parent
  // waiting for the port would not see it.
  std::fflush(stdout);

  int signal = 0;
  // sigwait needs the signals blocked, as done above. One that arrived during start-up stayed
  // pending and is taken here at once.
  sigwait(&stopSignals, &signal);
  server->Stop();
  return 0;
}

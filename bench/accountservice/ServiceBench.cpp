// The reference service with 64 concurrent clients on loopback, each on a kept-alive HTTPS
// connection: signed heartbeats (signature, time window, nonce and token checks, a database read)
// beside the same server answering a static reply with no checks. Rounds of both alternate, and
// the medians are compared.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/accountservice/AccountTestSupport.h"
#include "tests/tools/accountserver/SignedClient.h"

namespace {

// 64 clients times 150 requests give 9,600 latencies per run. The number of rounds is odd, so the
// median is one measured round.
constexpr int kClients = 64;
constexpr int kRequestsPerClient = 150;
constexpr int kRounds = 5;

// The figures of one run over all clients together; failures counts requests, not clients.
struct Round {
  double rate = 0;  // requests per second
  double p99Ms = 0;
  int failures = 0;
};

// Each client gets a thread of its own, so no two threads share a connection. A thread writes only
// to its own latencies[c], and the merge waits for the joins, so the lists need no lock.
Round Run(std::vector<accounttest::SignedClient>& clients, bool signedRequests) {
  std::vector<std::vector<double>> latencies(clients.size());
  std::atomic<int> failures{0};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (std::size_t c = 0; c < clients.size(); ++c) {
    threads.emplace_back([&, c] {
      auto& client = clients[c];
      latencies[c].reserve(kRequestsPerClient);
      // The thread reports in and then holds at the gate, so thread creation and the reserve above
      // stay out of the measured time.
      ++ready;
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kRequestsPerClient; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Signing happens after the clock starts, so the client's own cost of building the
        // signature is part of the signed latency.
        nlohmann::json reply = signedRequests ? client.Post("/api/User/Heartbeat", client.Sign({}, true))
                                              : client.Post("/static", "{}");
        latencies[c].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // A failed request still adds its latency and still counts in the rate. Only this counter
        // tells it apart.
        if (!reply.is_object() || reply.value("code", 0) != 200) ++failures;
      }
    });
  }
  while (ready < static_cast<int>(clients.size())) std::this_thread::yield();
  // The clock is read before the gate opens, so no request can start ahead of the measured span.
  const auto start = std::chrono::steady_clock::now();
  go = true;
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Round round;
  round.rate = static_cast<double>(all.size()) / seconds;
  // With 9,600 sorted latencies the index is 0.99 * 9599 = 9503.01, cut to 9503. Using size - 1
  // keeps the index within the list.
  round.p99Ms = all.empty() ? 0 : all[static_cast<std::size_t>(0.99 * static_cast<double>(all.size() - 1))];
  round.failures = failures;
  return round;
}

// Takes a copy, so the caller's order stays. It needs at least one value; five values give index
// 2, the middle one.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  // Without this, writing to a connection the other side has closed could end the whole process
  // instead of returning an error.
  signal(SIGPIPE, SIG_IGN);
  const auto folder =
      std::filesystem::temp_directory_path() / ("wrenfel-accountbench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  accountserver::ServerOptions options;
  options.config = accountserver::ServiceConfig::Parse(accounttest::kConfig);
  options.dataFolder = folder / "data";
  options.certificateFile = folder / "service.pem";
  options.log = nullptr;
  options.staticReplyPath = "/static";
  accountserver::AccountServer server(std::move(options));
  server.Start();

  // Unique nonces, so that no signed request is refused as a replay by chance.
  std::atomic<int> nonce{0};
  // The counter is atomic because 64 threads sign at once. Five signed rounds use 48,000 nonces,
  // far below the 100,000,000 at which the values would repeat.
  Sdk::AccountProtocol::SetNonceSourceForTesting([&] { return nonce++ % 100000000; });
  std::vector<accounttest::SignedClient> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back(server.Port(), (folder / "service.pem").string(), accounttest::kGameId,
                         accounttest::kGameKey);
    clients.back().SignIn("bench-" + std::to_string(c));
  }
  Run(clients, false);  // warm-up: every connection is open and kept alive
  std::vector<double> signedRates, staticRates, signedP99, staticP99;
  int failures = 0;
  for (int r = 0; r < kRounds; ++r) {
    Round s = Run(clients, false);
    Round g = Run(clients, true);
    staticRates.push_back(s.rate);
    staticP99.push_back(s.p99Ms);
    signedRates.push_back(g.rate);
    signedP99.push_back(g.p99Ms);
    // Failures of both kinds add up over the rounds and decide the exit code; those of the warm-up
    // are left out.
    failures += s.failures + g.failures;
    std::printf("round %d: static %.0f/s p99 %.2f ms, signed %.0f/s p99 %.2f ms\n", r + 1, s.rate, s.p99Ms,
                g.rate, g.p99Ms);
  }
  server.Stop();
  std::filesystem::remove_all(folder);
  std::printf("signed heartbeats: %.0f requests/s, p99 %.2f ms; static reply: %.0f requests/s, p99 %.2f ms\n",
              Median(signedRates), Median(signedP99), Median(staticRates), Median(staticP99));
  if (failures != 0) std::printf("failed requests: %d\n", failures);
  std::printf("ratio: signed requests per second vs the static reply with 64 clients = %.2f (goal >= 0.5)\n",
              Median(signedRates) / Median(staticRates));
  return failures == 0 ? 0 : 1;
}

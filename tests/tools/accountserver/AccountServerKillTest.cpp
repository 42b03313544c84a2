// The service program killed with SIGKILL while clients sync archives, then started again on the
// same data: every sync it acknowledged is there, and no archive is half written.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/accountservice/AccountTestSupport.h"
#include "tests/engine/TempFolderTest.h"
#include "tests/tools/accountserver/SignedClient.h"

// posix_spawn takes the environment as an argument; this hands the child the test's own.
extern char** environ;

namespace {

using accounttest::SignedClient;

// The archive of a user at a version: large enough that a torn write would show.
std::string ArchiveOf(int user, std::int64_t version) {
  // The text depends on the two arguments alone, so the test can rebuild the expected archive from
  // a user and the version it reads back.
  std::string text = "user " + std::to_string(user) + " version " + std::to_string(version) + ":";
  // Each number mixes in the length so far, so the filler changes along the text. For user 0 at
  // version 1 the prefix has 17 characters and the first number is 7919 + 17 = 7936.
  while (text.size() < 32 * 1024)
    text += std::to_string(version * 7919 + static_cast<std::int64_t>(text.size()));
  return text;
}

// Runs the service program as a child process. The constructor waits until the child has printed
// its first line or closed its output; without a number in that line Port() is 0, which the tests
// check.
class ServiceProcess {
 public:
  ServiceProcess(const std::filesystem::path& folder) {
    const std::string config = (folder / "config.json").string();
    const std::string data = (folder / "data").string();
    cert_ = (folder / "service.pem").string();
    std::vector<std::string> args = {
        WRENFEL_ACCOUNTSERVER, "--config", config, "--data", data, "--cert", cert_};
    // posix_spawn wants a null-terminated array of mutable pointers. They point into args, which
    // must not change before the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, from which the port is read
    // below.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    EXPECT_EQ(posix_spawn(&pid_, WRENFEL_ACCOUNTSERVER, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end. Otherwise a child that exits without printing a
    // line would never cause an end of file, and the read loop would hang.
    close(out[1]);
    // The first line of its output is the port, once it listens.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
  }
  ~ServiceProcess() {
    // Kill sets pid_ to 0, so a service the test has already killed is not signalled or waited for
    // again.
    if (pid_ > 0) Kill(SIGTERM);
  }
  void Kill(int signal) {
    kill(pid_, signal);
    int status = 0;
    // Waiting here means the process is gone when Kill returns, before another one starts on the
    // same data.
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  int Port() const { return port_; }
  const std::string& Certificate() const { return cert_; }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
  std::string cert_;
};

class AccountServerKillTest : public engine::testing::TempFolderTest {
 protected:
  AccountServerKillTest() : TempFolderTest("wrenfel-accountkill") {}
};

TEST_F(AccountServerKillTest, EveryAcknowledgedSyncSurvivesAKill) {
  // Writes to the killed service's sockets must fail, not end the test.
  signal(SIGPIPE, SIG_IGN);
  const auto folder = dir_;
  std::ofstream(folder / "config.json") << accounttest::kConfig;

  constexpr int kUsers = 12;
  // The newest version each user had confirmed, 0 if none. Thread u alone writes element u.
  std::vector<std::atomic<std::int64_t>> acknowledged(kUsers);
  std::atomic<int> acks{0};
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> finished{0};
  {
    ServiceProcess service(folder);
    ASSERT_GT(service.Port(), 0);
    std::vector<std::thread> threads;
    for (int u = 0; u < kUsers; ++u) {
      threads.emplace_back([&, u] {
        // The destructor counts the thread as finished on every way out, so the wait below ends
        // even when all clients stop early.
        struct Count {
          std::atomic<int>& n;
          ~Count() { ++n; }
        } count{finished};
        SignedClient client(service.Port(), service.Certificate(), accounttest::kGameId,
                            accounttest::kGameKey);
        auto signedIn = client.SignIn("kill-" + std::to_string(u));
        if (signedIn.value("code", 0) != 200) {
          ADD_FAILURE() << signedIn.dump();
          return;
        }
        for (std::int64_t v = 1; !stop; ++v) {
          auto synced = client.Sync(ArchiveOf(u, v), v);
          if (synced.code != 200) return;  // the service is gone
          if (synced.version != v || synced.archive != ArchiveOf(u, v)) ++wrong;
          // Recorded after the 200 reply, so a sync the kill cuts off may be stored without being
          // counted here.
          acknowledged[u] = v;
          ++acks;
        }
      });
    }
    // Until enough syncs were acknowledged, or every client has given up.
    while (acks < 300 && finished < kUsers) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(acks.load(), 300) << "the clients gave up before the kill";
    // SIGKILL cannot be caught, so the service has no chance to finish or flush. The stop flag is
    // set afterwards, so that clients are still syncing when the kill lands.
    service.Kill(SIGKILL);
    stop = true;
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(wrong.load(), 0);

  ServiceProcess again(folder);
  ASSERT_GT(again.Port(), 0);
  for (int u = 0; u < kUsers; ++u) {
    SignedClient client(again.Port(), again.Certificate(), accounttest::kGameId, accounttest::kGameKey);
    ASSERT_EQ(client.SignIn("kill-" + std::to_string(u)).value("code", 0), 200);
    // An empty archive at version 0 is older than anything synced, so the reply carries what the
    // service holds.
    auto stored = client.Sync("", 0);
    ASSERT_EQ(stored.code, 200);
    // The stored version may be ahead: with 25 acknowledged, 26 may have been written before its
    // reply was lost.
    EXPECT_GE(stored.version, acknowledged[u].load()) << "user " << u;
    // Built from the stored version, not the acknowledged one, since either may be on disk.
    EXPECT_EQ(stored.archive, ArchiveOf(u, stored.version)) << "user " << u << " holds a whole archive";
  }
}

}  // namespace

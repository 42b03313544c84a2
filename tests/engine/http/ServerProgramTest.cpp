// The wrenfel-server program: its flags, the port file, and how it stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "tests/engine/http/HttpTestSupport.h"

// Runs the built server program as a child process and checks it from outside: its HTTPS answers,
// the port it writes to a file, and its exit status. Spawn starts it, WaitPort reads the port once
// the file appears, and WaitExit collects the child within a time limit. Each Spawn needs a
// WaitExit after it, or the child stays uncollected.
extern char** environ;

namespace {

using engine::HttpRequest;

const std::string kProgram = std::string(WRENFEL_BINARY_DIR) + "/tools/server/wrenfel-server";

class ServerProgramTest : public httptest::HttpTest {
 protected:
  pid_t Spawn(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram);
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  }
  // Exit status, or -1 when it has not ended within the limit (it is then killed).
  int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    auto end = httptest::Clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (httptest::Clock::now() > end) {
        kill(pid, SIGKILL);
        // SIGKILL only asks for the end; this blocking wait collects the child so that no zombie
        // is left.
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal has no exit status and reads as -1 too. A SIGTERM that the program
    // did not handle would therefore fail a check for 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int WaitPort(const std::filesystem::path& file) {
    httptest::PumpUntil([&] { return std::filesystem::exists(file); }, std::chrono::seconds(10));
    // atoi gives 0 for a text without a number, hence the callers' check that the port is above 0.
    return std::atoi(httptest::ReadFile(file).c_str());
  }
};

TEST_F(ServerProgramTest, ServesHttpsWithItsFlagsAndStopsOnSigterm) {
  auto cert = Scratch() / "cert.pem";
  auto portFile = Scratch() / "port";
  // The fault flag joins a path and its fault with @, so /broken answers 503 without having any
  // content.
  pid_t pid = Spawn({"--https", "--cert", cert.string(), "--text", "/health-check=ok", "--fault",
                     "/broken@status=503", "--port-file", portFile.string()});
  int port = WaitPort(portFile);
  ASSERT_GT(port, 0);

  engine::HttpClient::SetCaBundle(cert.string());
  auto base = "https://localhost:" + std::to_string(port);
  auto health = HttpRequest::Get(base + "/health-check");
  auto broken = HttpRequest::Get(base + "/broken");
  httptest::Complete(*health);
  httptest::Complete(*broken);
  EXPECT_EQ(health->Response().Text(), "ok") << health->Response().error;
  EXPECT_EQ(broken->Response().error, "HTTP/1.1 503 Service Unavailable");

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(5)), 0);
}

TEST_F(ServerProgramTest, EndsByItselfAfterMaxSeconds) {
  auto portFile = Scratch() / "port";
  pid_t pid = Spawn({"--max-seconds", "1", "--port-file", portFile.string()});
  EXPECT_GT(WaitPort(portFile), 0);
  // Running out of its time is a normal end with status 0; the limit leaves about four seconds
  // beyond the one asked for.
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(5)), 0);
}

TEST_F(ServerProgramTest, RejectsUnknownFlags) {
  pid_t pid = Spawn({"--no-such-flag"});
  // Status 2 sets a bad command line apart from a normal end, 0, and from a killed child, -1.
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(5)), 2);
}

}  // namespace

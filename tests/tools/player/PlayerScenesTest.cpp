// The player on the developer test scenes: headless with a screenshot of the bridge test screen,
// and in a window on a private X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "engine/core/TestSupport.h"
#include "engine/gui/RgbImage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the player to its end; its exit status, or -1 when it did not exit by itself.
int RunPlayer(std::vector<std::string> args, char** env = environ) {
  std::vector<char*> argv;
  std::string program = WRENFEL_PLAYER;
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (!WIFEXITED(status)) ADD_FAILURE() << "the player ended with signal " << WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsButtonFace(engine::RgbImage::Rgb p) { return p.r < 70 && p.g > 90 && p.g < 130 && p.b > 180; }

// The button faces in a column of pixels: how many separate runs of face pixels it crosses.
int FacesDown(const engine::RgbImage& shot, int x) {
  int runs = 0;
  bool in = false;
  for (int y = 0; y < shot.Height(); ++y) {
    bool face = IsButtonFace(shot.At(x, y));
    runs += face && !in;
    in = face;
  }
  return runs;
}

class PlayerScenesTest : public engine::testing::EngineTest {
 protected:
  // The bridge test screen at 720 x 1280 shows two columns of buttons in its lower half: faces
  // in both columns, none in the top quarter.
  void ExpectButtonGrid(const fs::path& png) {
    ASSERT_TRUE(fs::exists(png)) << png;
    engine::RgbImage shot = engine::RgbImage::DecodePng(engine::ReadFileText(png));
    ASSERT_EQ(shot.Width(), 720);
    ASSERT_EQ(shot.Height(), 1280);
    EXPECT_GE(FacesDown(shot, 720 / 4), 5);
    EXPECT_GE(FacesDown(shot, 720 * 3 / 4), 5);
    for (int y = 0; y < 1280 / 4; y += 7)
      for (int x = 0; x < 720; x += 7) ASSERT_FALSE(IsButtonFace(shot.At(x, y))) << x << ", " << y;
  }
  std::vector<std::string> SceneArgs(const fs::path& png) {
    return {"--scene",
            "FennickMobScene",
            "--screen",
            "720x1280",
            "--data",
            DataFolder().string(),
            "--frames",
            "4",
            "--screenshot-frame",
            "3",
            "--screenshot",
            png.string()};
  }
};

TEST_F(PlayerScenesTest, HeadlessTheBridgeTestSceneShowsItsButtonGrid) {
  const fs::path png = DataFolder() / "bridge.png";
  ASSERT_EQ(RunPlayer(SceneArgs(png)), 0);
  ExpectButtonGrid(png);
}

// An X server of our own on a free display number, for as long as the object lives.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd",   fd,          "-screen",
                                  "0",    "1024x1400x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char number[32] = {};
    if (pid_ > 0 && read(fds[0], number, sizeof number - 1) > 0)
      display_ = ":" + std::to_string(std::strtol(number, nullptr, 10));
    close(fds[0]);
  }
  ~PrivateXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST_F(PlayerScenesTest, InAWindowTheBridgeTestSceneDrawsTheSame) {
  bool installed = false;
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    installed |= fs::exists(fs::path(dir) / "Xvfb");
  if (!installed) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the window test cannot run";
  PrivateXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";

  std::vector<std::string> environment{"DISPLAY=" + server.Display(), "HOME=" + DataFolder().string()};
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
        !entry.starts_with("HOME="))
      environment.push_back(entry);
  }
  std::vector<char*> env;
  for (auto& e : environment) env.push_back(e.data());
  env.push_back(nullptr);

  const fs::path png = DataFolder() / "window.png";
  auto args = SceneArgs(png);
  args.insert(args.begin(), "--window");
  ASSERT_EQ(RunPlayer(args, env.data()), 0);
  ExpectButtonGrid(png);
}

TEST_F(PlayerScenesTest, TheSplashSceneShowsTheDarkLogoInTheMiddle) {
  const fs::path png = DataFolder() / "splash.png";
  ASSERT_EQ(RunPlayer({"--scene", "FennickSplash", "--screen", "720x1280", "--data", DataFolder().string(),
                       "--frames", "3", "--screenshot-frame", "2", "--screenshot", png.string()}),
            0);
  engine::RgbImage shot = engine::RgbImage::DecodePng(engine::ReadFileText(png));
  ASSERT_EQ(shot.Width(), 720);
  auto near = [](engine::RgbImage::Rgb p, engine::RgbImage::Rgb q) {
    return std::abs(p.r - q.r) <= 2 && std::abs(p.g - q.g) <= 2 && std::abs(p.b - q.b) <= 2;
  };
  const engine::RgbImage::Rgb darkLogo{120, 170, 240}, darkGrey{18, 18, 18};
  EXPECT_TRUE(near(shot.At(360, 640), darkLogo));
  EXPECT_TRUE(near(shot.At(360, 640 - 100), darkGrey));  // above the logo, which is 240 x 168
  EXPECT_TRUE(near(shot.At(5, 5), darkGrey));
}

}  // namespace

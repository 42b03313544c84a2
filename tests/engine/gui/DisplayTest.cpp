// The display: headless and windowed drawing, captures and the PNG files they make.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GuiTestSupport.h"
#include "engine/core/Application.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"

namespace engine::testing {
namespace {

class DisplayTest : public GuiTest {};

// A coloured square of `size` centred at scene position (x, y), y measured from the bottom.
Image& Square(const char* name, float x, float y, float size, Color color) {
  auto* object = Object::Create(name);
  auto* rect = object->AddComponent<LayoutRect>();
  rect->SetSize({size, size});
  rect->SetPosition({x, y, 0});
  auto* image = object->AddComponent<Image>();
  image->SetSprite(WhiteSprite());
  image->SetColor(color);
  return *image;
}

// Opened as binary so PNG bytes arrive unchanged; a file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(DisplayTest, OpeningSetsTheScreenSizeAndCapturesShowTheWidgets) {
  OpenHeadless(320, 200);
  EXPECT_EQ(Screen::Width(), 320);
  EXPECT_EQ(Screen::Height(), 200);
  EXPECT_EQ(Screen::ResolutionText(), "320 x 200 @ 60Hz");
  Square("red", 50, 150, 40, Color::Red());  // top left: 30..70 across, 30..70 down
  Engine::Step();

  RgbImage shot = Display::Capture({0, 0, 320, 200});
  ASSERT_EQ(shot.Width(), 320);
  EXPECT_EQ(shot.At(50, 50), (RgbImage::Rgb{255, 0, 0}));
  EXPECT_EQ(shot.At(10, 10), (RgbImage::Rgb{0, 0, 0}));
  EXPECT_EQ(shot.At(50, 150), (RgbImage::Rgb{0, 0, 0}));

  // A capture of part of the screen, and one reaching past its edge, keep what is inside.
  RgbImage part = Display::Capture({40, 40, 20, 20});
  EXPECT_EQ(part.Width(), 20);
  // The square spans 30..70 both ways, so the area 40..60 lies wholly inside it and all 20 * 20
  // pixels are red.
  EXPECT_EQ(CountPixels(part, {0, 0, 20, 20}, IsRed), 400);
  // Only columns 300..319 exist on a screen 320 wide, so 20 of the 100 asked for remain.
  EXPECT_EQ(Display::Capture({300, 180, 100, 100}).Width(), 20);

  RgbImage into(30, 30);
  // The copy lands at (5, 5) and fills 5..24 both ways; (10, 10) falls inside it, while (2, 2)
  // keeps the image's initial black.
  into.ReadScreen({40, 40, 20, 20}, 5, 5);
  EXPECT_EQ(into.At(10, 10), (RgbImage::Rgb{255, 0, 0}));
  EXPECT_EQ(into.At(2, 2), (RgbImage::Rgb{0, 0, 0}));
}

TEST_F(DisplayTest, TheDrawingFollowsAScreenSizeSetLater) {
  OpenHeadless(320, 200);
  Screen::SetSize(200, 400);
  // Half of the new height, so the centre is at y 200 from the top as well as from the bottom.
  // That row did not exist in the old 200-pixel drawing, which had rows 0..199.
  Square("red", 100, 200, 20, Color::Red());
  Engine::Step();
  RgbImage shot = Display::Capture({0, 0, 1000, 1000});
  EXPECT_EQ(shot.Width(), 200);
  EXPECT_EQ(shot.Height(), 400);
  EXPECT_EQ(shot.At(100, 200), (RgbImage::Rgb{255, 0, 0}));
}

TEST_F(DisplayTest, AScreenSizeTheDrawingCannotTakeKeepsTheOldOne) {
  OpenHeadless(120, 80);
  ConsoleCapture console;
  Screen::SetSize(100000, 100000);
  // Three frames but one message expected: the refusal must not be reported again on each frame.
  Engine::Step(3);
  EXPECT_EQ(console.Count(LogType::Error, "keeps its size"), 1u);
  EXPECT_EQ(Display::Capture({0, 0, 1000, 1000}).Width(), 120);
}

TEST_F(DisplayTest, CaptureAtFrameWritesThatFramesPng) {
  OpenHeadless(64, 48);
  // Centred and 64 wide on a 64 x 48 screen, the square covers every pixel.
  auto& image = Square("red", 32, 24, 64, Color::Red());
  auto path = DataFolder() / "shot.png";
  Display::CaptureAtFrame(3, path.string());
  Engine::Step(2);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Recoloured between frames 2 and 3, so a blue pixel in the file proves that it shows frame 3
  // and not an earlier drawing.
  image.SetColor({0, 0, 1, 1});
  Engine::Step();
  ASSERT_TRUE(std::filesystem::exists(path));
  RgbImage written = RgbImage::DecodePng(ReadFile(path));
  EXPECT_EQ(written.Width(), 64);
  EXPECT_EQ(written.Height(), 48);
  EXPECT_EQ(written.At(10, 10), (RgbImage::Rgb{0, 0, 255}));
}

TEST_F(DisplayTest, PngRoundTripsAndBadBytesAreRefused) {
  RgbImage image(3, 2);
  image.Set(0, 0, {1, 2, 3});
  image.Set(2, 1, {250, 128, 7});
  RgbImage back = RgbImage::DecodePng(image.EncodePng());
  EXPECT_EQ(back.Pixels(), image.Pixels());

  std::string png = image.EncodePng();
  EXPECT_THROW(RgbImage::DecodePng("not a png"), std::runtime_error);
  // Half the file still starts with a valid PNG signature, so this tests data that breaks off, not
  // just a wrong start.
  EXPECT_THROW(RgbImage::DecodePng(png.substr(0, png.size() / 2)), std::runtime_error);
  EXPECT_THROW(RgbImage().EncodePng(), std::runtime_error);
  EXPECT_THROW(image.WritePng(DataFolder().string()), std::runtime_error);
}

TEST_F(DisplayTest, AHeadlessDisplayLeavesTheProcessesSignalsAlone) {
  auto handlers = [] {
    std::vector<void (*)(int)> out;
    for (int signal : {SIGINT, SIGTERM}) {
      // With a null new action, sigaction only reports the current handler and changes nothing.
      struct sigaction now {};
      sigaction(signal, nullptr, &now);
      out.push_back(now.sa_handler);
    }
    return out;
  };
  const auto before = handlers();
  OpenHeadless(64, 64);
  Engine::Step();
  EXPECT_EQ(handlers(), before);
}

TEST_F(DisplayTest, CaptureWithoutADisplayIsRefused) {
  EXPECT_THROW(Display::Capture({0, 0, 1, 1}), std::logic_error);
}

// A private X server for the window test, on a display number it picks itself.
class PrivateXServer {
 public:
  // Starts the server and waits until it reports its display number through a pipe. If the pipe,
  // the fork or the server's start fails, the name stays empty, and the test checks for that.
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);  // made before the fork: the child only execs
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      // Reached only if exec fails. _exit skips the exit handlers and stream buffers copied from
      // the test process, which would otherwise run or be written twice.
      _exit(127);
    }
    // The parent must drop its write end before reading: while it stays open, the read would never
    // see end of file if the child died without writing.
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients.
    char buffer[32] = {};
    // Blocks until the server writes or exits. One byte is held back so the zeroed buffer stays
    // terminated for strtol, which stops at the newline: "99\n" becomes ":99".
    ssize_t n = pid_ > 0 ? read(fds[0], buffer, sizeof buffer - 1) : 0;
    close(fds[0]);
    if (n > 0) display_ = ":" + std::to_string(std::strtol(buffer, nullptr, 10));
  }
  ~PrivateXServer() {
    // The guard matters: kill with -1, the value left by a failed pipe or fork, would signal every
    // process this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaps the child so that no zombie is left behind.
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Name() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool XvfbInstalled() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (std::filesystem::exists(std::filesystem::path(dir) / "Xvfb")) return true;
  return false;
}

TEST_F(DisplayTest, AWindowOnAnXServerDrawsAndCapturesLikeHeadless) {
  if (!XvfbInstalled())
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the window test cannot run";
  PrivateXServer server;
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  // Set before the display opens, so that the automatic mode finds the private server; a Wayland
  // session in the environment could be picked instead.
  setenv("DISPLAY", server.Name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");

  Display::Open({DisplayMode::Auto, 200, 150, "window test"});
  EXPECT_EQ(Display::Mode(), DisplayMode::Window);
  Square("red", 100, 75, 50, Color::Red());
  auto path = DataFolder() / "window.png";
  Display::CaptureAtFrame(2, path.string());
  Engine::Step(2);
  RgbImage shot = Display::Capture({0, 0, 200, 150});
  EXPECT_EQ(shot.At(100, 75), (RgbImage::Rgb{255, 0, 0}));
  EXPECT_EQ(shot.At(5, 5), (RgbImage::Rgb{0, 0, 0}));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(RgbImage::DecodePng(ReadFile(path)).At(100, 75), (RgbImage::Rgb{255, 0, 0}));

  // Closed while the server still runs; the server's destructor stops it only at the end of this
  // scope.
  Display::Close();
  EXPECT_FALSE(Display::IsOpen());
}

}  // namespace
}  // namespace engine::testing

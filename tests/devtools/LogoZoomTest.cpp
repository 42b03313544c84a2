// The brand splash: the logo's size by screen and orientation, dark mode, and the scene change.
#include "GuiTestSupport.h"
#include "devtools/LogoZoom.h"
#include "engine/core/Scenes.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"

namespace {

using engine::Object;
using engine::Orientation;

// Runs the splash in a small scene built by name and checks the logo's size, its sprite, the
// background colour and the scene loaded afterwards. BuildScene has to run before the first step,
// because the splash looks for its objects when it starts. The screen size has to be set before
// the component is added, because the width is kept from construction. The pointers to the images
// and the rectangle belong to the current scene, so a test that resets the engine must build again
// before using them.
class LogoZoomTest : public engine::testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    engine::Console::SetEcho(false);
    engine::Scenes::Register(LogoZoom::kNextSceneName, [] { Object::Create("demo"); });
  }
  void TearDown() override {
    GuiTest::TearDown();
    engine::Console::SetEcho(true);
  }
  // The splash scene: the background and the logo, each with an image; the logo has a rectangle.
  void BuildScene(bool withBackground = true) {
    if (withBackground) {
      background = Object::Create(LogoZoom::kBackgroundName)->AddComponent<engine::Image>();
      background->SetColor({0.5f, 0.6f, 0.7f, 1});
    }
    auto* logo = Object::Create(LogoZoom::kLogoName);
    logoImage = logo->AddComponent<engine::Image>();
    logoImage->SetSprite(lightSprite);
    logoRect = logo->AddComponent<engine::LayoutRect>();
  }

  std::shared_ptr<const engine::Sprite> lightSprite = engine::testing::WhiteSprite();
  std::shared_ptr<const engine::Sprite> darkSprite = engine::testing::WhiteSprite();
  engine::Image* background = nullptr;
  engine::Image* logoImage = nullptr;
  engine::LayoutRect* logoRect = nullptr;
};

TEST_F(LogoZoomTest, TheLogoIsSizedByScreenAndOrientation) {
  struct Case {
    int width, height;
    Orientation orientation;
    float logoWidth, logoHeight;
  };
  // Portrait orientations take a third of the width as the logo's width: 1080 / 3 = 360. The
  // others take a fifth as its height: LandscapeLeft of the screen height, 1080 / 5 = 216, and the
  // rest of the width, 2400 / 5 = 480 for LandscapeRight.
  const float r = LogoZoom::kLogoRatio;
  for (const Case& c : {
           Case{1080, 1920, Orientation::Portrait, 360, 360 / r},  // about 252.8445
           Case{1081, 1920, Orientation::Portrait, 360, 360 / r},  // integer division
           Case{1080, 1920, Orientation::PortraitUpsideDown, 360, 360 / r},
           Case{2400, 1080, Orientation::LandscapeLeft, 216 * r, 216},   // the height: about 307.5408
           Case{2400, 1080, Orientation::LandscapeRight, 480 * r, 480},  // the width from construction
           Case{1080, 1920, Orientation::Unknown, 216 * r, 216},
           Case{1080, 1920, Orientation::AutoRotation, 216 * r, 216},
       }) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", orientation "
                                    << static_cast<int>(c.orientation));
    engine::testing::ResetEngine();
    engine::Screen::SetSize(c.width, c.height);
    engine::Screen::SetOrientation(c.orientation);
    BuildScene();
    Object::Create("splash")->AddComponent<LogoZoom>()->isDark = false;
    engine::Engine::Step();
    EXPECT_FLOAT_EQ(logoRect->Size().x, c.logoWidth);
    EXPECT_FLOAT_EQ(logoRect->Size().y, c.logoHeight);
  }
  // The expectations above are computed from kLogoRatio itself and would follow a change of it.
  // These two lines pin the ratio to plain numbers.
  EXPECT_NEAR(360 / r, 252.8445, 1e-3);
  EXPECT_NEAR(216 * r, 307.5408, 1e-3);
}

TEST_F(LogoZoomTest, ARotationZoomsAgainWithTheSameWidth) {
  engine::Screen::SetSize(1080, 1920);
  BuildScene();
  auto* splash = Object::Create("splash")->AddComponent<LogoZoom>();
  engine::Engine::Step();
  // The component already exists, so this new width must not reach it. The step after the
  // orientation change is what sizes the logo again.
  engine::Screen::SetSize(1920, 1080);
  engine::Screen::SetOrientation(Orientation::LandscapeLeft);
  engine::Engine::Step();
  EXPECT_EQ(splash->Width(), 1080);
  EXPECT_FLOAT_EQ(logoRect->Size().x, 216 * LogoZoom::kLogoRatio);
  EXPECT_FLOAT_EQ(logoRect->Size().y, 216);
  engine::Screen::SetOrientation(Orientation::Portrait);
  engine::Engine::Step();
  // The screen is still 1920 wide here. The result is 1080 / 3 = 360 and not 1920 / 3 = 640, since
  // the width kept from construction is used.
  EXPECT_FLOAT_EQ(logoRect->Size().x, 360);
}

TEST_F(LogoZoomTest, DarkModeSwapsTheSpriteAndDarkensTheBackground) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::testing::ResetEngine();
    BuildScene();
    auto* splash = Object::Create("splash")->AddComponent<LogoZoom>();
    splash->isDark = dark;
    // Set in the light case too, so that the light sprite staying in place is due to isDark and
    // not to a missing dark sprite.
    splash->darkSp = darkSprite;
    engine::Engine::Step();
    EXPECT_EQ(logoImage->GetSprite(), dark ? darkSprite : lightSprite);
    // The grey is 18 / 255 in each channel. In the light case the background must keep the colour
    // BuildScene gave it.
    const engine::Color darkGrey{0.07058824f, 0.07058824f, 0.07058824f, 1}, sceneColour{0.5f, 0.6f, 0.7f, 1};
    EXPECT_EQ(background->GetColor(), dark ? darkGrey : sceneColour);
  }
}

TEST_F(LogoZoomTest, TheDemoSceneOpensAfterThreeSecondsOfGameTime) {
  // A quarter of a second is exact in binary, so twelve steps add up to 3 without rounding and the
  // loop ends on the right frame.
  engine::Time::SetFixedDelta(0.25);
  BuildScene();
  Object::Create("splash")->AddComponent<LogoZoom>();
  engine::Engine::Step();
  // Read after the first step, because the three seconds run from the splash's start and not from
  // the creation of the object.
  double started = engine::Time::GameTime();
  while (engine::Time::GameTime() < started + 3) {
    EXPECT_NE(engine::Scenes::LoadedName(), LogoZoom::kNextSceneName);
    engine::Engine::Step();
  }
  engine::Engine::Step();  // the load asked for takes effect in the next frame
  EXPECT_EQ(engine::Scenes::LoadedName(), LogoZoom::kNextSceneName);
  EXPECT_TRUE(engine::FindObject("demo"));
}

TEST_F(LogoZoomTest, AMissingObjectStopsTheStartAndTheSplashStays) {
  struct Case {
    bool background, dark;
  };
  for (const Case& c : {Case{false, true}, Case{true, true}}) {
    engine::testing::ResetEngine();
    // The reset took the old scene away, and the second case builds no logo. Without this the
    // check at the end would read the rectangle of a destroyed object.
    logoRect = nullptr;
    engine::Scenes::Register(LogoZoom::kNextSceneName, [] {});
    engine::Time::SetFixedDelta(0.5);
    engine::testing::ConsoleCapture console;
    if (c.background) {
      // The logo is the one missing.
      Object::Create(LogoZoom::kBackgroundName)->AddComponent<engine::Image>();
    } else {
      BuildScene(false);
    }
    Object::Create("splash")->AddComponent<LogoZoom>()->isDark = c.dark;
    // Twenty steps of 0.5 are ten seconds, well past the three after which a splash that had
    // started would load the next scene.
    engine::Engine::Step(20);
    EXPECT_EQ(engine::Scenes::LoadCount(), 0);
    // Exactly one exception: the failed start is not tried again in later frames.
    EXPECT_EQ(console.Count(engine::LogType::Exception, "LogoZoom"), 1u);
    if (logoRect) {
      EXPECT_EQ(logoRect->Size(), (engine::Vector2{100, 100}));  // not sized
    }
  }
}

TEST_F(LogoZoomTest, TheSplashShowsTheLogoCentredOnScreen) {
  OpenHeadless(540, 960);
  BuildScene();
  background->SetSprite(engine::testing::WhiteSprite());
  // The rectangle is placed by its centre, so 540 x 960 at 270, 480 covers the whole screen.
  background->GetObject().AddComponent<engine::LayoutRect>()->SetSize({540, 960});
  background->GetObject().GetComponent<engine::LayoutRect>()->SetPosition({270, 480, 0});
  logoRect->SetPosition({270, 480, 0});
  // isDark is left alone and the dark background is expected below, so dark is the default.
  auto* splash = Object::Create("splash")->AddComponent<LogoZoom>();
  splash->darkSp = darkSprite;
  engine::Engine::Step();
  engine::RgbImage shot = engine::Display::Capture({0, 0, 540, 960});
  EXPECT_EQ(shot.At(5, 5), (engine::RgbImage::Rgb{18, 18, 18}));         // the dark background
  EXPECT_EQ(shot.At(270, 480), (engine::RgbImage::Rgb{255, 255, 255}));  // the logo: 180 x 126 in the middle
  // The logo is 540 / 3 = 180 wide, so its left edge is at 270 - 90 = 180. This pixel at 175 lies
  // just outside it.
  EXPECT_EQ(shot.At(270 - 95, 480), (engine::RgbImage::Rgb{18, 18, 18}));
}

}  // namespace

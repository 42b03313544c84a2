#pragma once
// The brand splash of the SDK's splash scene: sizes the logo "FennickLogo" to the screen and its
// orientation, switches to dark colours when asked, sizes the logo again whenever the phone
// rotates, and opens the demo scene "FennickMobScene" after three seconds of game time.
//
// The scene must hold "FennickLogo" with an image and a layout rectangle and, in dark mode,
// "FennickBg" with an image. Without them the start stops with an error at that step: the logo
// is not sized, the next scene is not scheduled, and the splash stays (nor does it follow
// rotations).
// Main thread only.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Entity.h"
#include "engine/core/Object.h"
#include "engine/core/Screen.h"

namespace engine {
struct Sprite;
}

class LogoZoom : public engine::Component {
 public:
  // Dark mode: the dark logo sprite and a dark background.
  bool isDark = true;
  std::shared_ptr<const engine::Sprite> darkSp;

  static constexpr const char* kLogoName = "FennickLogo";
  static constexpr const char* kBackgroundName = "FennickBg";
  static constexpr const char* kNextSceneName = "FennickMobScene";
  // The logo's width to its height.
  static constexpr float kLogoRatio = 1.4238f;
  static constexpr double kSplashSeconds = 3;

  // Reads the screen width as it is now.
  LogoZoom();

  // Sizes the logo from the remembered width for the remembered orientation.
  void Zoom();
  void NextScene();

  int Width() const { return width; }
  engine::Orientation CurrentOrientation() const { return orientation; }

 protected:
  void OnCreated() override;
  void OnStarted() override;
  void OnFrame() override;

 private:
  engine::Ref<engine::Object> logo;
  engine::Orientation orientation = engine::Orientation::Unknown;
  int width;
  bool sized_ = false;  // the start went through
};

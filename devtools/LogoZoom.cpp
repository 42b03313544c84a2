/*
 * Shows a splash logo sized to the screen and moves on to the next scene after a fixed time. The
 * start finds the logo, applies the dark look if set, sizes the logo and schedules the change;
 * later frames only resize it when the orientation changes.
 */
#include "devtools/LogoZoom.h"

#include <stdexcept>
#include <string>

#include "engine/core/Scenes.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"

namespace {

template <class T>
T& Need(engine::Object* object, const char* objectName, const char* what) {
  if (!object)
    throw std::runtime_error(std::string("LogoZoom: the scene has no object \"") + objectName + "\"");
  auto* found = object->GetComponent<T>();
  if (!found)
    throw std::runtime_error(std::string("LogoZoom: the object \"") + objectName + "\" has no " + what);
  return *found;
}

}  // namespace

LogoZoom::LogoZoom() : width(engine::Screen::Width()) {}

void LogoZoom::OnCreated() {
  ExposeMethod("NextScene", [this] { NextScene(); });
}

void LogoZoom::OnStarted() {
  orientation = engine::Screen::GetOrientation();
  logo = engine::FindObject(kLogoName);
  if (logo.IsNull())
    throw std::runtime_error(std::string("LogoZoom: the scene has no object \"") + kLogoName + "\"");
  if (isDark) {
    auto& background = Need<engine::Image>(engine::FindObject(kBackgroundName), kBackgroundName, "image");
    Need<engine::Image>(logo.Get(), kLogoName, "image").SetSprite(darkSp);
    background.SetColor({0.07058824f, 0.07058824f, 0.07058824f, 1});
  }
  // Starting in LandscapeLeft, a 1920 by 1080 screen is measured by its 1080.
  if (orientation == engine::Orientation::LandscapeLeft) width = engine::Screen::Height();
  Zoom();
  // The text must match the name exposed in OnCreated.
  CallLater("NextScene", kSplashSeconds);
  // Set last, so OnFrame stays idle if the start failed.
  sized_ = true;
}

void LogoZoom::OnFrame() {
  if (!sized_) return;
  auto now = engine::Screen::GetOrientation();
  if (now == orientation) return;
  orientation = now;
  Zoom();
}

void LogoZoom::Zoom() {
  auto& rect = Need<engine::LayoutRect>(logo.Get(), kLogoName, "layout rectangle");
  bool portrait =
      orientation == engine::Orientation::Portrait || orientation == engine::Orientation::PortraitUpsideDown;
  // With width 1080, portrait makes the logo 360 wide; otherwise it is 216 high. The other side
  // follows from kLogoRatio, width over height.
  if (portrait) {
    int third = width / 3;
    rect.SetSize({static_cast<float>(third), static_cast<float>(third) / kLogoRatio});
  } else {
    int fifth = width / 5;
    rect.SetSize({static_cast<float>(fifth) * kLogoRatio, static_cast<float>(fifth)});
  }
}

void LogoZoom::NextScene() { engine::Scenes::Load(kNextSceneName); }

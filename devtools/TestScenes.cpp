/*
 * Builds the developer scenes in code and registers each builder under its scene name. The helpers
 * make one-colour sprites, child objects and full-screen images, which the builders put together
 * with the test components. Those components find their partners through references set here,
 * through object names or through child order, so these must stay in step with the components' own
 * code.
 */
#include "devtools/TestScenes.h"

#include <memory>

#include "devtools/Ftest.h"
#include "devtools/LogGUI.h"
#include "devtools/LogoZoom.h"
#include "devtools/ScroolTest.h"
#include "devtools/TestGui.h"
#include "engine/catalog/Assets.h"
#include "engine/core/Scenes.h"
#include "engine/core/Screen.h"
#include "engine/gui/RgbImage.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/Widgets.h"

namespace devtools {
namespace {

using engine::Object;

// A sprite of one pixel of this colour.
std::shared_ptr<const engine::Sprite> Solid(const char* name, engine::RgbImage::Rgb colour) {
  // One pixel is enough for a plain colour, since the layout rectangle and not the sprite sets the
  // drawn size. The sprite's rectangle {0, 0, 1, 1} covers the whole texture.
  engine::RgbImage pixel(1, 1);
  pixel.Set(0, 0, colour);
  auto texture = std::make_shared<engine::Texture>(engine::Texture{name, pixel.EncodePng()});
  return std::make_shared<engine::Sprite>(engine::Sprite{name, {0, 0, 1, 1}, texture});
}

Object* Child(const char* name, Object* parent) {
  auto* child = Object::Create(name);
  child->GetTransform().SetParent(&parent->GetTransform());
  return child;
}

// An image over the whole screen.
engine::Image* FullScreenImage(const char* name, std::shared_ptr<const engine::Sprite> sprite) {
  auto* object = Object::Create(name);
  const float w = static_cast<float>(engine::Screen::Width()),
              h = static_cast<float>(engine::Screen::Height());
  auto* rect = object->AddComponent<engine::LayoutRect>();
  rect->SetSize({w, h});
  // The position is the rectangle's middle: (540, 960) on a 1080 by 1920 screen.
  rect->SetPosition({w / 2, h / 2, 0});
  auto* image = object->AddComponent<engine::Image>();
  image->SetSprite(std::move(sprite));
  return image;
}

}  // namespace

void BuildBridgeTestScene() {
  const int w = engine::Screen::Width();
  FullScreenImage("Background", Solid("background", {24, 26, 32}));

  auto* view = Object::Create("ScrollView");
  // The rectangle gets no size here; ScroolTest::InitScrollview sets its size and position.
  view->AddComponent<engine::LayoutRect>();
  view->AddComponent<engine::Image>()->SetSprite(Solid("list", {44, 48, 58}));
  auto* scroll = view->AddComponent<engine::ScrollView>();
  // InitScrollview looks this object up by the name "Content", so the name must not change on one
  // side alone.
  auto* content = Child("Content", view);
  content->AddComponent<engine::GridLayout>();
  scroll->SetContent(content);

  // The cell is ((w - 30) / 2, 100), as the screen sets it at start; the face leaves a gap.
  auto* templates = Object::Create("Templates");
  // The inactive flag sits on the parent and not on the template, so a copy placed under "Content"
  // does not carry it along.
  templates->SetActive(false);
  auto* button = Child("Button", templates);
  button->AddComponent<engine::LayoutRect>();
  button->AddComponent<engine::Button>();
  // The label must be on the button's first child, where CreatItem looks for it; a child added
  // before this one would break that.
  auto* text = Child("Text", button);
  // At a width of 1080 the cell is 525 by 100 and the face 515 by 90.
  text->AddComponent<engine::LayoutRect>()->SetSize({static_cast<float>((w - 30) / 2 - 10), 90});
  text->AddComponent<engine::Image>()->SetSprite(Solid("button", {46, 110, 200}));
  text->AddComponent<engine::TextLabel>();

  auto* list = Object::Create("ScroolTest")->AddComponent<ScroolTest>();
  // ScroolTest reads these references in InitScrollview and CreatItem, not in OnCreated, so
  // setting them after AddComponent is early enough.
  list->btnObj = button;
  list->parentTrans = content;
  list->scrollViewObj = view;

  Object::Create("Ftest")->AddComponent<Ftest>();
  Object::Create("Console")->AddComponent<LogGUI>();
}

void BuildSplashScene() {
  FullScreenImage(LogoZoom::kBackgroundName, Solid("light background", {250, 250, 250}));
  auto* logo = Object::Create(LogoZoom::kLogoName);
  const float w = static_cast<float>(engine::Screen::Width()),
              h = static_cast<float>(engine::Screen::Height());
  // Only the place is set; LogoZoom works out the size from the screen width.
  logo->AddComponent<engine::LayoutRect>()->SetPosition({w / 2, h / 2, 0});
  logo->AddComponent<engine::Image>()->SetSprite(Solid("logo", {46, 110, 200}));
  auto* splash = Object::Create("Splash")->AddComponent<LogoZoom>();
  // isDark is true by default, so the splash needs this sprite; the light sprites above serve the
  // other mode.
  splash->darkSp = Solid("dark logo", {120, 170, 240});
}

void BuildFacadeTestScene() {
  Object::Create("TestGui")->AddComponent<Sdk::TestGui>();
  Object::Create("Console")->AddComponent<LogGUI>();
}

void RegisterTestScenes() {
  engine::RegisterUiTypes();
  // Only the builders' addresses are handed over, so no object is made here.
  engine::Scenes::Register(kBridgeTestScene, &BuildBridgeTestScene);
  engine::Scenes::Register(kSplashScene, &BuildSplashScene);
  engine::Scenes::Register(kFacadeTestScene, &BuildFacadeTestScene);
}

}  // namespace devtools

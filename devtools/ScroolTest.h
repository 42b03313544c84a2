#pragma once
// The button list of the bridge test scene: turns captions into a scrolling grid of buttons
// copied from the scene's template button, and reports each press with the button's index and
// caption through ButtonBeClickEvent.
//
// The scene sets the three references before the component's creation call. A missing reference
// or a widget missing on it is a fault of the scene: the call stops with an error (thrown) at
// that step, and what was done before it stays. Buttons accumulate: nothing is ever removed.
// Main thread only.
#include <string>
#include <vector>

#include "Utility/Event.h"
#include "engine/core/Component.h"
#include "engine/core/Entity.h"
#include "engine/core/Object.h"
#include "engine/ui/Geometry.h"

class ScroolTest : public engine::Component {
 public:
  // The template of one button: a button component on itself or a child, and a text label on
  // its first child.
  engine::Ref<engine::Object> btnObj;
  // Where the new buttons go, each as the last child.
  engine::Ref<engine::Object> parentTrans;
  // The scroll view whose layout rectangle is sized and placed.
  engine::Ref<engine::Object> scrollViewObj;

  Wrenfel::Event<int, const std::string&> ButtonBeClickEvent;

  // The live list: the first one created while no other was live; nullptr when none is.
  static ScroolTest* Instance();

  void InitScrollview(const std::vector<std::string>& nameArr, engine::Vector3 scrollViewPostion,
                      engine::Vector2 scrollViewSize, engine::Vector2 contentSize);
  void CreatItem(int idx, const std::string& name);
  void ButtonBeClick(int index, const std::string& btnName);

 protected:
  void OnCreated() override;
};

/*
 * Fills a scroll view's grid with buttons cloned from one template. InitScrollview sizes and
 * places the view, sets the grid's cell size and then calls CreatItem for each caption; a press on
 * a clone goes through ButtonBeClick to ButtonBeClickEvent. One process-wide reference names the
 * live list: OnCreated fills it and the process state holder empties it.
 */
#include "devtools/ScroolTest.h"

#include <stdexcept>

#include "engine/core/ProcessState.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/Widgets.h"

namespace {

engine::Ref<ScroolTest>& Live() {
  static engine::Ref<ScroolTest> live;
  return live;
}
const engine::ProcessState::Holder holder{"ScroolTest", engine::ProcessState::Stage::System,
                                          [] { Live().Reset(); }};

// The first component of type T on the object or below it, depth first.
template <class T>
T* FindInChildren(engine::Object& object) {
  // The object itself wins over its children, and a whole branch is searched before the next
  // sibling.
  if (auto* found = object.GetComponent<T>()) return found;
  for (engine::Transform* child : object.GetTransform().Children())
    if (auto* found = FindInChildren<T>(child->GetObject())) return found;
  return nullptr;
}

[[noreturn]] void SceneFault(const std::string& what) { throw std::runtime_error("ScroolTest: " + what); }

}  // namespace

ScroolTest* ScroolTest::Instance() { return Live().Get(); }

void ScroolTest::OnCreated() {
  // A second list created while one is live still works through its own references, but Instance()
  // keeps returning the first.
  if (Live().IsNull()) Live() = this;
}

void ScroolTest::InitScrollview(const std::vector<std::string>& nameArr, engine::Vector3 scrollViewPostion,
                                engine::Vector2 scrollViewSize, engine::Vector2 contentSize) {
  if (scrollViewObj.IsNull()) SceneFault("the scroll view object is not set");
  auto* viewRect = scrollViewObj->GetComponent<engine::LayoutRect>();
  if (!viewRect) SceneFault("the scroll view object has no layout rectangle");
  viewRect->SetSize(scrollViewSize);
  viewRect->SetPosition(scrollViewPostion);

  // The grid is found by name while CreatItem puts the buttons under parentTrans, so the cell size
  // reaches them only when both are the same object.
  engine::Object* content = engine::FindObject("Content");
  if (!content) SceneFault("there is no object named \"Content\"");
  auto* grid = content->GetComponent<engine::GridLayout>();
  if (!grid) SceneFault("the object \"Content\" has no grid layout");
  grid->SetCellSize(contentSize);

  // Indexes restart at 0 on each call: two calls with three captions each leave six buttons
  // numbered 0, 1, 2, 0, 1, 2.
  for (std::size_t i = 0; i < nameArr.size(); ++i) CreatItem(static_cast<int>(i), nameArr[i]);
}

void ScroolTest::CreatItem(int idx, const std::string& name) {
  if (btnObj.IsNull()) SceneFault("the template button is not set");
  if (parentTrans.IsNull()) SceneFault("the parent of the buttons is not set");
  engine::Object* copy = engine::PlaceCopy(*btnObj, parentTrans->GetTransform());
  if (!copy) SceneFault("the template button could not be copied");
  auto* button = FindInChildren<engine::Button>(*copy);
  if (!button) SceneFault("the copied button has no button component");
  // Unlike the button, the label is not searched for at depth: it must sit on the first child
  // itself.
  auto& children = copy->GetTransform().Children();
  auto* label =
      children.empty() ? nullptr : children.front()->GetObject().GetComponent<engine::TextLabelBase>();
  if (!label) SceneFault("the copied button has no text label on its first child");
  label->SetText(name);
  // The buttons belong to the scene and may outlive this list: a press after it is gone does
  // nothing.
  button->AddListener([self = engine::Ref<ScroolTest>(this), idx, name] {
    if (auto* list = self.Get()) list->ButtonBeClick(idx, name);
  });
}

void ScroolTest::ButtonBeClick(int index, const std::string& btnName) {
  if (!ButtonBeClickEvent.Empty()) ButtonBeClickEvent(index, btnName);
}

#pragma once
// A button: runs its press listeners, in the order they were added, when it is pressed.
//
// Listeners are added at run time and can be removed one by one or all at once. A copy of a
// button (an instance of a template) starts without listeners: they belong to the code that
// added them to the original. A listener may add or remove listeners; the change counts from the
// next press. A listener that throws ends that press (the later listeners miss it) and the error
// reaches whoever pressed.
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class Button : public Component {
 public:
  using Listener = std::function<void()>;

  Button() = default;
  Button(const Button& other) : Component(other) {}

  // Returns the listener's id for RemoveListener; an empty function is not added and gets 0.
  int AddListener(Listener listener);
  // Removing an id that is not added does nothing.
  void RemoveListener(int id);
  void RemoveAllListeners();
  std::size_t ListenerCount() const { return listeners_->size(); }

  // A press as the player makes it: only a button that is enabled on an active object reacts.
  // Returns whether the listeners ran.
  bool Press();
  // Runs the listeners whatever the button's state, as code that triggers the press itself does.
  void Invoke();

 private:
  struct Entry {
    int id;
    Listener listener;
  };
  // Replaced whole on every change, so a press walks the list as it stood when it began.
  std::shared_ptr<const std::vector<Entry>> listeners_ = std::make_shared<std::vector<Entry>>();
  int lastId_ = 0;
};

}  // namespace engine

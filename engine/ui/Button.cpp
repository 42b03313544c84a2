/*
 * Swaps in a new listener list for each change, so the list a press is walking is never edited.
 */
#include "engine/ui/Button.h"

namespace engine {

int Button::AddListener(Listener listener) {
  if (!listener) return 0;
  auto next = std::make_shared<std::vector<Entry>>(*listeners_);
  // Ids count up from 1 and are not reused after a removal, which leaves 0 free to mean "not
  // added".
  next->push_back({++lastId_, std::move(listener)});
  listeners_ = std::move(next);
  return lastId_;
}

void Button::RemoveListener(int id) {
  auto next = std::make_shared<std::vector<Entry>>();
  for (const auto& entry : *listeners_)
    if (entry.id != id) next->push_back(entry);
  if (next->size() != listeners_->size()) listeners_ = std::move(next);
}

void Button::RemoveAllListeners() { listeners_ = std::make_shared<std::vector<Entry>>(); }

bool Button::Press() {
  if (!IsActiveAndEnabled()) return false;
  Invoke();
  return true;
}

void Button::Invoke() {
  // This pointer keeps the old list alive: if listener 1 removes listener 2 mid-press, 2 still
  // runs this time.
  auto snapshot = listeners_;
  for (const auto& entry : *snapshot) entry.listener();
}

}  // namespace engine

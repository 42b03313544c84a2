#include <memory>

#include "engine/core/FrameHooks.h"

namespace engine {

namespace {
// Lives inside the hook: the engine dropping the hook destroys it, which marks the slot empty
// unless the slot has moved on to a newer hook since. Plain fields, so a guard destroyed at
// process exit touches nothing already gone.
struct SlotGuard {
  int* slotGeneration;
  bool* slotInstalled;
  int generation;
  ~SlotGuard() {
    if (*slotGeneration == generation) *slotInstalled = false;
  }
};
}  // namespace

void FrameHookSlot::Ensure() {
  if (installed_) return;
  auto guard = std::make_shared<SlotGuard>(SlotGuard{&generation_, &installed_, ++generation_});
  installed_ = true;
  id_ = AddFrameHook([guard, hook = &hook_] { (*hook)(); });
}

void FrameHookSlot::Remove() {
  if (installed_) RemoveFrameHook(id_);
  installed_ = false;
  ++generation_;
}

}  // namespace engine

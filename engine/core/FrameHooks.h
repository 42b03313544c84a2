#pragma once
// Frame hooks: how platform services (the HTTP client, ...) get a turn on the main thread.
// Every hook runs at the start of every frame, before the text messages are delivered, in the
// order added. A hook that throws is reported on the engine console; the others still run.
// A hook removed while the hooks run is not called again, from that moment on.
// Add and remove on the main thread. engine::testing::ResetEngine removes every hook.
#include <functional>

namespace engine {

// Returns an id for RemoveFrameHook (never 0).
int AddFrameHook(std::function<void()> hook);
void RemoveFrameHook(int id);

}  // namespace engine

namespace engine {

// A frame hook that a platform service installs on first use and gets back after the engine has
// dropped every hook (a test resetting it): Ensure adds the hook when it is not in place, Remove
// takes it out. Keep one slot per service, with static storage; main thread only.
class FrameHookSlot {
 public:
  explicit FrameHookSlot(std::function<void()> hook) : hook_(std::move(hook)) {}
  void Ensure();
  void Remove();

 private:
  std::function<void()> hook_;
  int generation_ = 0;
  bool installed_ = false;
  int id_ = 0;
};

}  // namespace engine

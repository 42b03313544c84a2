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

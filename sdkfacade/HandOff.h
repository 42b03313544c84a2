#pragma once
// The facade's one meeting place of the Java threads and the main thread: actions posted from
// any thread run on the main thread, in the order posted, in the first frame that begins after the
// post (an action posted on the main thread during frame N runs in frame N + 1). The queue is
// emptied at the start of each frame by a frame hook that the facade's main-thread operations put
// in place (EnsurePump); what is posted before that waits for it. An action that throws is
// reported on the console and the others still run; nothing is lost or run twice.
#include <functional>

namespace Sdk {

class HandOff {
 public:
  // Any thread.
  static void Post(std::function<void()> action);
  // Main thread: puts the pump in place (again after the engine dropped its hooks).
  static void EnsurePump();
  // Actions waiting.
  static std::size_t Pending();

  // Whether the game SDK's Java side can be reached: a JVM runs and this is not the editor.
  static bool JavaSideBound();
};

}  // namespace Sdk

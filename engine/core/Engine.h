#pragma once
// The frame loop. One Step() is one frame, in this order (docs/frame-order.md):
//    1. the frame counter and the game clock advance; key presses of this frame take effect
//    2. a scene load asked for since the last frame replaces the loaded scene
//    3. frame hooks of platform services (FrameHooks.h)
//       (a scene load a hook asked for takes effect right after them)
//    4. text messages queued for named objects are delivered (MessageQueue.h)
//    5. start calls of new components
//    6. per-frame calls
//    7. delayed calls whose game time has come
//    8. tasks waiting for the next frame, a condition, real seconds or a step sequence resume
//    9. the GUI pass
//   10. tasks waiting for the end of the frame resume
//   11. deferred destructions
// A test steps frames one by one; the player runs them until the application asks to quit.
// Main thread only: the thread that calls Step is the engine's main thread.
#include <cstdint>

namespace engine {

struct RunOptions {
  // Stop after this many frames even without a quit request; 0: no limit.
  std::uint64_t frameLimit = 0;
  // Frames per second; 0 runs uncapped.
  double frameRate = 0;
};

class Engine {
 public:
  // Runs one frame.
  static void Step();
  // Runs n frames (fewer when the application asks to quit).
  static void Step(int frames);
  // Runs frames until the application asks to quit (or the frame limit is reached), sends the
  // quit notification and returns the exit code the application asked for (0 without a request).
  static int Run(const RunOptions& options = {});

  // Sends OnPaused(paused) to the components of active objects, at once.
  static void Pause(bool paused);
  // Sends OnQuitting to the components of active objects, once per process (or per reset).
  static void SendQuitNotification();

  // The phase the frame loop is in, for diagnostics and tests.
  enum class Phase {
    Idle,
    Begin,
    SceneLoad,
    FrameHooks,
    Messages,
    Start,
    Frame,
    DelayedCalls,
    FrameTasks,
    GuiPass,
    EndOfFrameTasks,
    Destructions
  };
  static Phase CurrentPhase();
};

}  // namespace engine

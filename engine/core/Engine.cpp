// The frame loop.
#include "engine/core/Engine.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/EngineInternal.h"

namespace engine {
namespace {

using detail::World;

void SetPhase(Engine::Phase phase) { World().phase = phase; }

// Walks a snapshot, so a call may add or destroy components without disturbing the loop. Both
// conditions are tested just before each call, so a component that an earlier call in the same
// pass switched off is skipped.
template <class Call>
void ForEachRunning(const char* what, Call call) {
  for (auto& c : detail::SnapshotComponents())
    if (c->IsActiveAndEnabled() && WorldAccess::Started(*c)) detail::Guarded(*c, what, [&] { call(*c); });
}

// Repeats until a round finds nothing to start. The limit of 64 rounds keeps start calls that go
// on adding components from holding the frame forever; what is left waits for the next frame.
void RunStarts() {
  // Components that a start call adds start in the same phase.
  for (int round = 0; round < 64; ++round) {
    bool any = false;
    for (auto& c : detail::SnapshotComponents()) {
      if (WorldAccess::Started(*c) || !c->IsActiveAndEnabled()) continue;
      // Marked before the call, so a start call that throws or looks for new components is not
      // made a second time.
      WorldAccess::Started(*c) = true;
      any = true;
      detail::Guarded(*c, "the start call", [&] { WorldAccess::CallStarted(*c); });
    }
    if (!any) return;
  }
}

// Marks a frame as running and puts the phase back to Idle however the frame ends, by exception
// too. A nested Step throws in the constructor, so no destructor runs for it and the outer frame's
// flag stays set.
struct SteppingGuard {
  SteppingGuard() {
    if (World().stepping) throw std::logic_error("engine::Engine::Step was called from inside a frame");
    World().stepping = true;
  }
  ~SteppingGuard() {
    World().stepping = false;
    SetPhase(Engine::Phase::Idle);
  }
};

}  // namespace

void Engine::Step() {
  SteppingGuard guard;
  SetPhase(Phase::Begin);
  detail::TimeBeginFrame();
  detail::InputBeginFrame();
  SetPhase(Phase::SceneLoad);
  detail::ApplySceneLoad();
  SetPhase(Phase::FrameHooks);
  detail::RunFrameHooks();
  SetPhase(Phase::SceneLoad);
  detail::ApplySceneLoadAskedByHooks();
  SetPhase(Phase::Messages);
  detail::DeliverMessages();
  SetPhase(Phase::Start);
  RunStarts();
  SetPhase(Phase::Frame);
  ForEachRunning("the per-frame call", [](Component& c) { WorldAccess::CallFrame(c); });
  SetPhase(Phase::DelayedCalls);
  detail::RunDelayedCalls();
  SetPhase(Phase::FrameTasks);
  detail::RunFrameWaits();
  SetPhase(Phase::GuiPass);
  detail::BeginGuiPass();
  ForEachRunning("the GUI pass", [](Component& c) { WorldAccess::CallGuiPass(c); });
  detail::EndGuiPass();
  SetPhase(Phase::EndOfFrameTasks);
  detail::RunEndOfFrameWaits();
  SetPhase(Phase::Destructions);
  detail::RunDeferredDestructions();
  detail::ReleaseDestroyed();
}

void Engine::Step(int frames) {
  // The quit request is read between frames, so the frame in which it is made still runs to its
  // end.
  for (int i = 0; i < frames && !Application::QuitRequested(); ++i) Step();
}

int Engine::Run(const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now();
  // At 50 frames per second the period is 20 ms; a rate of zero or less gives a zero period, which
  // skips the waiting below.
  const auto period = options.frameRate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(1.0 / options.frameRate))
                                            : Clock::duration::zero();
  std::uint64_t frames = 0;
  while (!Application::QuitRequested() && (options.frameLimit == 0 || frames < options.frameLimit)) {
    Step();
    ++frames;
    if (period > Clock::duration::zero()) {
      // The deadline moves on from the previous deadline, not from the present time, so late
      // wake-ups do not add up: waking at 21 ms for a deadline of 20 ms still leaves the next one
      // at 40 ms.
      next += period;
      auto now = Clock::now();
      if (next > now)
        std::this_thread::sleep_until(next);
      else
        next = now;  // fell behind: do not try to catch up in a burst
    }
  }
  SendQuitNotification();
  return Application::ExitCode();
}

void Engine::Pause(bool paused) {
  // Unlike the per-frame calls, this needs neither a started nor an enabled component, only a
  // created one on an active object.
  for (auto& c : detail::SnapshotComponents())
    if (WorldAccess::Created(*c) && WorldAccess::OwnerOf(*c)->ActiveInHierarchy())
      detail::Guarded(*c, "the pause call", [&] { WorldAccess::CallPaused(*c, paused); });
}

void Engine::SendQuitNotification() {
  if (World().quitSent) return;
  // Set before the calls, so a quit call that ends up here again returns at once.
  World().quitSent = true;
  for (auto& c : detail::SnapshotComponents())
    if (WorldAccess::Created(*c) && WorldAccess::OwnerOf(*c)->ActiveInHierarchy())
      detail::Guarded(*c, "the quit call", [&] { WorldAccess::CallQuitting(*c); });
}

Engine::Phase Engine::CurrentPhase() { return World().phase; }

}  // namespace engine

#pragma once
// Restart and quit for the game modules.
//
// A restart replaces every loaded scene by the fade scene, tells the OnRestart listeners, then
// loads the main scene; both are catalog scenes named by references set in the editor, and both
// must be set. The component is one per process (SingletonBehaviour) and hangs under the
// persistent root, so it and its restart task survive the scene loads of the restart.
//
// States:
//   state       Restarting  entered by                               leaves by
//   idle        false       creation; a restart whose main scene      Restart (to restarting)
//                           loaded
//   restarting  true        Restart                                  the main scene loaded (idle);
//                                                                    a failed scene load (failed)
//   failed      true        the fade or main scene failed to load,   never: every later Restart
//                           an empty reference, a throwing listener  is ignored
//
// Restart sequence, one task on this component:
//   end of the frame of Restart   OnQuit; the fade scene's earlier load is unloaded (not awaited)
//                                 and it is loaded (single mode, activated, priority 100)
//   the fade scene is loaded      OnRestart; the same for the main scene
//   the main scene is loaded      Restarting is cleared
// A scene that fails to load writes "Load FadeScene failed" or "Load MainScene failed" and ends
// the task. OnQuit is raised once per accepted restart and once when the application quits.
// The sequence and the events run on the main thread; listeners may subscribe from any thread.
#include <cstdint>

#include "Utility/Event.h"
#include "Utility/SingletonBehaviour.h"
#include "engine/catalog/SceneReference.h"
#include "engine/core/Task.h"

namespace Wrenfel {

class GameApp : public SingletonBehaviour<GameApp> {
 public:
  static constexpr int kScenePriority = 100;

  // Set in the editor.
  engine::SceneReference FadeScene;
  engine::SceneReference MainScene;

  // Raised once the fade scene has loaded.
  Event<> OnRestart;
  // Raised when a restart begins and when the application quits.
  Event<> OnQuit;

  bool Restarting() const { return restarting_; }
  // Restarts accepted by this component; never decreases.
  int32_t RestartCount() const { return restartCount_; }

  // Starts a restart unless one is running (or the last one failed); returns at once.
  void Restart();
  // Asks the engine to quit; OnQuit follows from the engine's quit notification.
  void Quit();

 protected:
  void OnQuitting() override;

 private:
  engine::Task<> RestartSequence();

  bool restarting_ = false;
  int32_t restartCount_ = 0;
};

}  // namespace Wrenfel

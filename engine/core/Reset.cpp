// The reset of all engine state, for tests (engine/core/TestSupport.h).
// The declaration tests see is in TestSupport.h, which pulls in the test framework; the library
// itself does not depend on it.
#include "engine/core/EngineInternal.h"
#include "engine/core/Preferences.h"

namespace engine::testing {

void ResetEngine();

void ResetEngine() {
  detail::ResetWorld();
  detail::ResetTasks();
  detail::ResetDelayedCalls();
  detail::ResetMessages();
  detail::ResetFrameHooks();
  detail::ResetScenes();
  detail::ResetComponentTypes();
  detail::ResetTime();
  detail::ResetInput();
  detail::ResetScreen();
  detail::ResetApplication();
  Preferences::Unload();
}

}  // namespace engine::testing

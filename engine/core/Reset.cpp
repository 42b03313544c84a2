// The reset of all process-wide state, for tests (engine/core/TestSupport.h).
// The declarations tests see are in TestSupport.h, which pulls in the test framework; the
// library itself does not depend on it.
#include "engine/core/ProcessState.h"

namespace engine::testing {

void ResetEngine();
void ResetEngineCore();

void ResetEngine() { ProcessState::ResetAll(); }

void ResetEngineCore() { ProcessState::Reset({ProcessState::Stage::World, ProcessState::Stage::Core}); }

}  // namespace engine::testing

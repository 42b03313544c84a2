/*
 * Resets the shared task host through its own StopAllTasks.
 */
#include "Utility/CoroutineRunner.h"

namespace Wrenfel {

void CoroutineRunner::Reset() { StopAllTasks(); }

}  // namespace Wrenfel

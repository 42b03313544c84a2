/*
 * Guards a callback with a flag set only after it returns.
 */
#include "Utility/RunOnce.h"

namespace Wrenfel {

void RunOnce::Invoke(bool& onceFlag, const std::function<void()>& callback) {
  if (onceFlag) return;
  if (callback) callback();
  onceFlag = true;
}

}  // namespace Wrenfel

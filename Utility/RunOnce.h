#pragma once
// Runs an action at most once per caller-owned flag. The flag is read and written without a
// lock: one thread per flag.
#include <functional>

namespace Wrenfel {

struct RunOnce {
  // When onceFlag is false: calls the callback (if any), then sets the flag. An error from the
  // callback reaches the caller and leaves the flag false, so a later call tries again.
  static void Invoke(bool& onceFlag, const std::function<void()>& callback);
};

}  // namespace Wrenfel

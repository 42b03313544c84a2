/*
 * Holds the current culture as an immutable object behind a shared pointer: SetCurrent swaps the
 * pointer under a mutex and Current copies it, so a reader's snapshot outlives any later change.
 */
#include "engine/core/Culture.h"

#include <mutex>

#include "engine/core/ProcessState.h"

namespace engine {

namespace {
std::mutex& CultureMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const CultureInfo>& CurrentCulture() {
  static std::shared_ptr<const CultureInfo> current = std::make_shared<CultureInfo>();
  return current;
}
}  // namespace

const CultureInfo& Culture::Invariant() {
  static const CultureInfo invariant;
  return invariant;
}

std::shared_ptr<const CultureInfo> Culture::Current() {
  std::lock_guard lock(CultureMutex());
  return CurrentCulture();
}

void Culture::SetCurrent(CultureInfo culture) {
  // Built before the lock is taken, so readers wait only for the pointer swap.
  auto next = std::make_shared<const CultureInfo>(std::move(culture));
  std::lock_guard lock(CultureMutex());
  CurrentCulture() = std::move(next);
}

void Culture::ResetForTests() { SetCurrent(Invariant()); }

namespace {
const ProcessState::Holder holder{"engine::Culture", ProcessState::Stage::Core, &Culture::ResetForTests};
}  // namespace

}  // namespace engine

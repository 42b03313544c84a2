/*
 * Keeps the persistent root object and the list of per-type resets. ResetForTests drops the root
 * and runs the list; the holder at the end hands that function to the engine's process state.
 */
#include "Utility/SingletonBehaviour.h"

#include <vector>

#include "engine/core/ProcessState.h"

namespace Wrenfel {

engine::Ref<engine::Object> SingletonBehaviour<void>::parent_;

namespace {
std::vector<std::function<void()>>& Resets() {
  // Built on first use, so it is ready even during static initialisation.
  static std::vector<std::function<void()>> resets;
  return resets;
}
}  // namespace

engine::Transform& SingletonBehaviour<void>::Parent() {
  if (parent_.IsNull()) {
    engine::Object* root = engine::Object::Create(kRootName);
    engine::KeepAcrossSceneLoads(root);
    parent_ = root;
  }
  return parent_->GetTransform();
}

void SingletonBehaviour<void>::AddReset(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void SingletonBehaviour<void>::ResetForTests() {
  parent_.Reset();
  // Emptied before the resets run, so types can register afresh afterwards without duplicates.
  auto resets = std::move(Resets());
  Resets().clear();
  for (auto& reset : resets) reset();
}

namespace {
const engine::ProcessState::Holder holder{"Wrenfel::SingletonBehaviour", engine::ProcessState::Stage::System,
                                          &SingletonBehaviour<void>::ResetForTests};
}  // namespace

}  // namespace Wrenfel

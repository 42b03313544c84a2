/*
 * Keeps a scene's name, bundle and engine load in one State that copies of an instance share, so
 * activating one copy shows in the others.
 */
#include "engine/catalog/SceneInstance.h"

namespace engine {

SceneInstance::SceneInstance(std::string sceneName, std::shared_ptr<const BundleArchive> bundle)
    : state_(std::make_shared<State>(State{std::move(sceneName), std::move(bundle), nullptr})) {}

const std::string& SceneInstance::SceneName() const {
  static const std::string kEmpty;
  return state_ ? state_->sceneName : kEmpty;
}

std::shared_ptr<SceneLoad> SceneInstance::Activation() const { return state_ ? state_->activation : nullptr; }

std::shared_ptr<SceneLoad> SceneInstance::Activate() const {
  if (!state_) return nullptr;
  // Once a load is stored, later calls on any copy return it instead of starting another.
  if (!state_->activation) state_->activation = Scenes::Load(state_->sceneName);
  return state_->activation;
}

}  // namespace engine

#pragma once
// A scene loaded through the content catalog: the engine scene a scene asset stands for, with
// its bundle kept while the load's handle lives. The engine loads scenes in single mode only,
// so activating a scene replaces every loaded scene.
#include <memory>
#include <string>

#include "engine/core/Scenes.h"

namespace engine {

class BundleArchive;

enum class SceneLoadMode { Single };

class SceneInstance {
 public:
  SceneInstance() = default;
  SceneInstance(std::string sceneName, std::shared_ptr<const BundleArchive> bundle);

  bool IsNull() const { return !state_; }
  // The name the engine scene is registered under.
  const std::string& SceneName() const;
  // The engine's load of the scene; null until activated.
  std::shared_ptr<SceneLoad> Activation() const;
  // Asks the engine to load the scene, unless that was already asked (a load started with
  // activate on load was). Returns the engine's load.
  std::shared_ptr<SceneLoad> Activate() const;

 private:
  struct State {
    std::string sceneName;
    std::shared_ptr<const BundleArchive> bundle;
    std::shared_ptr<SceneLoad> activation;
  };
  std::shared_ptr<State> state_;
};

}  // namespace engine

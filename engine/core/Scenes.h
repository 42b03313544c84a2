#pragma once
// Scenes: registered by name as a function that builds the scene's objects, loaded in single mode.
//
// Load() asks for a load; it takes effect at the start of the next frame (asked for by a frame
// hook: right after this frame's hooks, so a platform service that finishes a scene load in its
// hook costs no frame): every object that is not kept across scene loads is destroyed, then the
// scene's builder runs. Creation calls of the
// built components wait until the builder returns; their start calls follow in the same frame.
// A second Load before that frame replaces the first, whose operation then fails.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace engine {

// The progress of one scene load.
class SceneLoad {
 public:
  bool Done() const { return done_; }
  bool Succeeded() const { return succeeded_; }
  const std::string& Error() const { return error_; }
  const std::string& SceneName() const { return name_; }

  explicit SceneLoad(std::string name) : name_(std::move(name)) {}
  void Finish(bool succeeded, std::string error = {});

 private:
  std::string name_;
  bool done_ = false;
  bool succeeded_ = false;
  std::string error_;
};

class Scenes {
 public:
  using Builder = std::function<void()>;

  // Registers (or replaces) the scene of this name.
  static void Register(const std::string& name, Builder build);
  static bool IsRegistered(const std::string& name);

  // Asks for a single-mode load of a registered scene. An unknown name fails at once (the load
  // operation is Done and not Succeeded) and nothing is unloaded.
  static std::shared_ptr<SceneLoad> Load(const std::string& name);

  // The name of the loaded scene, empty before the first load.
  static const std::string& LoadedName();
  // How many loads have taken effect.
  static int LoadCount();
};

}  // namespace engine

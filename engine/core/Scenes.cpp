// Scenes by name, loaded in single mode at the start of a frame (or right after the frame hooks,
// when a hook asked for the load).
#include "engine/core/Scenes.h"

#include <exception>
#include <map>

#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace {
struct SceneState {
  std::map<std::string, Scenes::Builder> builders;
  std::shared_ptr<SceneLoad> pending;
  bool pendingFromHook = false;  // asked for by a frame hook, during this frame's hooks
  std::string loaded;
  int loads = 0;
};
SceneState& S() {
  static SceneState state;
  return state;
}
}  // namespace

void SceneLoad::Finish(bool succeeded, std::string error) {
  done_ = true;
  succeeded_ = succeeded;
  error_ = std::move(error);
}

void Scenes::Register(const std::string& name, Builder build) { S().builders[name] = std::move(build); }

bool Scenes::IsRegistered(const std::string& name) { return S().builders.count(name) != 0; }

std::shared_ptr<SceneLoad> Scenes::Load(const std::string& name) {
  auto load = std::make_shared<SceneLoad>(name);
  if (!IsRegistered(name)) {
    load->Finish(false, "Scene \"" + name + "\" is not registered");
    return load;
  }
  auto& s = S();
  if (s.pending) s.pending->Finish(false, "Replaced by the load of \"" + name + "\"");
  s.pending = load;
  s.pendingFromHook = Engine::CurrentPhase() == Engine::Phase::FrameHooks;
  return load;
}

const std::string& Scenes::LoadedName() { return S().loaded; }
int Scenes::LoadCount() { return S().loads; }

namespace detail {

void ApplySceneLoad() {
  auto& s = S();
  if (!s.pending) return;
  auto load = std::move(s.pending);
  s.pending.reset();
  s.pendingFromHook = false;
  auto builder = s.builders.find(load->SceneName());
  if (builder == s.builders.end()) {
    load->Finish(false, "Scene \"" + load->SceneName() + "\" is not registered");
    return;
  }
  auto build = builder->second;  // the builder may register scenes itself

  // Everything that is not kept goes, root by root.
  std::vector<std::shared_ptr<Object>> roots;
  for (const auto& object : World().objects)
    if (!object->GetTransform().Parent() && !object->KeptAcrossSceneLoads()) roots.push_back(object);
  for (auto& root : roots) DestroyObjectNow(*root);

  s.loaded = load->SceneName();
  ++s.loads;
  std::string error;
  BeginBatch();
  try {
    build();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  EndBatch();
  if (!error.empty()) {
    Console::Exception(error, "while building the scene \"" + load->SceneName() + "\"");
    load->Finish(false, error);
    return;
  }
  load->Finish(true);
}

void ApplySceneLoadAskedByHooks() {
  if (S().pendingFromHook) ApplySceneLoad();
}

void ResetScenes() { S() = SceneState{}; }
namespace {
const ProcessState::Holder holder{"engine::Scenes", ProcessState::Stage::Core, &ResetScenes};
}  // namespace

}  // namespace detail
}  // namespace engine

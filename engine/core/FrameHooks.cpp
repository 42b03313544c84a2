// Frame hooks of platform services.
#include "engine/core/FrameHooks.h"

#include <exception>
#include <memory>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace {
struct Hook {
  int id;
  std::function<void()> run;
  bool removed = false;
};
struct Hooks {
  std::vector<std::shared_ptr<Hook>> list;
  int next = 1;
};
Hooks& H() {
  static Hooks hooks;
  return hooks;
}
}  // namespace

int AddFrameHook(std::function<void()> hook) {
  auto& h = H();
  int id = h.next++;
  h.list.push_back(std::make_shared<Hook>(Hook{id, std::move(hook)}));
  return id;
}

void RemoveFrameHook(int id) {
  std::erase_if(H().list, [&](const std::shared_ptr<Hook>& hook) {
    if (hook->id != id) return false;
    hook->removed = true;
    return true;
  });
}

namespace detail {
void RunFrameHooks() {
  auto snapshot = H().list;
  for (auto& hook : snapshot) {
    if (hook->removed) continue;
    try {
      hook->run();
    } catch (const std::exception& e) {
      Console::Exception(e.what(), "in a frame hook");
    } catch (...) {
      Console::Exception("unknown error", "in a frame hook");
    }
  }
}
void ResetFrameHooks() {
  for (auto& hook : H().list) hook->removed = true;
  H() = Hooks{};
}
namespace {
const ProcessState::Holder holder{"engine::FrameHooks", ProcessState::Stage::Core, &ResetFrameHooks};
}  // namespace
}  // namespace detail
}  // namespace engine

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
// Held by shared pointer, so the list and a snapshot being run see the same removed flag.
struct Hook {
  int id;
  std::function<void()> run;
  bool removed = false;
};
struct Hooks {
  std::vector<std::shared_ptr<Hook>> list;
  int next = 1;
};
// Built on first use, so static initialisers in other source files can add hooks whatever the
// order they run in.
Hooks& H() {
  static Hooks hooks;
  return hooks;
}
struct Brackets {
  std::function<void()> begin, end;
};
Brackets& B() {
  static Brackets brackets;
  return brackets;
}
void RunGuarded(const std::function<void()>& call, const char* where) {
  try {
    call();
  } catch (const std::exception& e) {
    Console::Exception(e.what(), where);
  } catch (...) {
    Console::Exception("unknown error", where);
  }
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

void SetGuiPassBrackets(std::function<void()> begin, std::function<void()> end) {
  B() = Brackets{std::move(begin), std::move(end)};
}

namespace detail {
void RunFrameHooks() {
  // Copies the pointers, so hooks may add or remove hooks while the loop runs. One added now first
  // runs in the next frame, and one removed stays alive until the loop is done.
  auto snapshot = H().list;
  for (auto& hook : snapshot)
    if (!hook->removed) RunGuarded(hook->run, "in a frame hook");
}
void BeginGuiPass() {
  // Calls a copy, so replacing the brackets from inside the call does not destroy the function
  // being run. An unset bracket is skipped.
  if (auto begin = B().begin) RunGuarded(begin, "before the GUI pass");
}
void EndGuiPass() {
  if (auto end = B().end) RunGuarded(end, "after the GUI pass");
}
void ResetFrameHooks() {
  // Flagged before the list is dropped, so that a snapshot still being run skips the hooks it has
  // left.
  for (auto& hook : H().list) hook->removed = true;
  H() = Hooks{};
  B() = Brackets{};
}
namespace {
const ProcessState::Holder holder{"engine::FrameHooks", ProcessState::Stage::Core, &ResetFrameHooks};
}  // namespace
}  // namespace detail
}  // namespace engine

// Components: enabling, methods by name and delayed calls.
#include "engine/core/Component.h"

#include <algorithm>

#include "engine/core/Console.h"
#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Time.h"

namespace engine {

Component::~Component() {
  // Only a component that never got a host for its tasks reaches here with tasks left.
  for (auto& core : tasks_)
    if (core->frame) {
      // Clears the stored pointer before destroying the coroutine frame, so destructors running
      // inside that frame already find the task ended and without a frame.
      auto frame = std::exchange(core->frame, nullptr);
      core->end = detail::TaskEnd::Stopped;
      frame.destroy();
    }
}

Object& Component::GetObject() const {
  if (!object_) throw DestroyedError("This component is not attached to an engine object");
  return *object_;
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled || IsDestroyed()) return;
  // The state is read before and after the flag changes, because the flag alone decides nothing:
  // on an inactive object or before creation both reads are false, so the new value is kept and no
  // callback runs.
  bool before = IsActiveAndEnabled();
  enabled_ = enabled;
  bool after = IsActiveAndEnabled();
  if (before == after) return;
  if (after)
    detail::Guarded(*this, "the enable call", [&] { OnEnabled(); });
  else
    detail::Guarded(*this, "the disable call", [&] { OnDisabled(); });
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && created_ && !IsDestroyed() && object_ && object_->ActiveInHierarchy();
}

void Component::ExposeMethod(const std::string& name, Method method) { methods_[name] = std::move(method); }

void Component::ExposeMethod(const std::string& name, std::function<void()> method) {
  methods_[name] = [method = std::move(method)](const std::string&) { method(); };
}

bool Component::CallMethod(const std::string& name, const std::string& argument) {
  auto it = methods_.find(name);
  if (it == methods_.end()) return false;
  Method method = it->second;  // the method may replace itself
  method(argument);
  return true;
}

// --- Delayed calls ---------------------------------------------------------------------------

namespace {
struct DelayedCall {
  // Tracks the component's lifetime without keeping it alive. The raw pointer beside it may be
  // dereferenced only after this locks; everywhere else it is just compared.
  std::weak_ptr<Entity> life;
  Component* component;
  std::string method;
  double due;
  std::uint64_t order;
};
struct DelayedCalls {
  std::vector<DelayedCall> calls;
  std::uint64_t next = 0;
};
DelayedCalls& Calls() {
  static DelayedCalls calls;
  return calls;
}
}  // namespace

void Component::CallLater(const std::string& name, double seconds) {
  if (IsDestroyed()) return;
  auto& calls = Calls();
  // A negative delay counts as zero: at game time 10, a delay of 2.5 is due at 12.5 and one of -1
  // at 10.
  calls.calls.push_back(
      {weak_from_this(), this, name, Time::GameTime() + std::max(0.0, seconds), calls.next++});
}

void Component::CancelCalls(const std::string& name) {
  std::erase_if(Calls().calls, [&](const DelayedCall& c) { return c.component == this && c.method == name; });
}

void Component::CancelCalls() {
  std::erase_if(Calls().calls, [&](const DelayedCall& c) { return c.component == this; });
}

bool Component::IsCallPending(const std::string& name) const {
  return std::any_of(Calls().calls.begin(), Calls().calls.end(),
                     [&](const DelayedCall& c) { return c.component == this && c.method == name; });
}

namespace detail {

void RunDelayedCalls() {
  auto& calls = Calls().calls;
  double now = Time::GameTime();
  std::vector<DelayedCall> due;
  // Due calls leave the shared list before any of them runs, since a method may use CallLater or
  // CancelCalls and so change that vector. A call added meanwhile waits for the next run, even
  // with no delay.
  std::erase_if(calls, [&](const DelayedCall& c) {
    if (c.due > now) return false;
    due.push_back(c);
    return true;
  });
  // Earliest due time first; calls due at the same time run in the order they were made, by their
  // running number.
  std::sort(due.begin(), due.end(), [](const DelayedCall& a, const DelayedCall& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  for (auto& call : due) {
    auto life = call.life.lock();
    // The locked pointer also keeps the component alive until its method returns, even if that
    // method drops the last other reference.
    if (!life || life->IsDestroyed()) continue;
    Component& c = *call.component;
    Guarded(c, "a delayed call", [&] {
      if (!c.CallMethod(call.method))
        Console::Warning("Delayed call: " + Describe(c) + " has no method \"" + call.method + "\"");
    });
  }
}

void ForgetDelayedCalls(const Component& component) {
  std::erase_if(Calls().calls, [&](const DelayedCall& c) { return c.component == &component; });
}

void ResetDelayedCalls() { Calls() = DelayedCalls{}; }
namespace {
const ProcessState::Holder holder{"engine::DelayedCalls", ProcessState::Stage::Core, &ResetDelayedCalls};
}  // namespace

}  // namespace detail
}  // namespace engine

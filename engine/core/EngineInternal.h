#pragma once
// Internal to the engine core: the state its parts share and the calls between them.
// System code includes the public headers only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Entity.h"
#include "engine/core/Object.h"

namespace engine {

struct EntityAccess {
  static void MarkDestroyed(Entity& entity) { entity.destroyed_ = true; }
};

// Reaches into objects and components for the world, the frame loop and the task host.
struct WorldAccess {
  static Object*& OwnerOf(Component& c) { return c.object_; }
  static bool& Created(Component& c) { return c.created_; }
  static bool& CreationDeferred(Component& c) { return c.creationDeferred_; }
  static bool& Started(Component& c) { return c.started_; }
  static bool& DestroyPending(Component& c) { return c.destroyPending_; }
  static bool& DestroyPending(Object& o) { return o.destroyPending_; }
  static bool& Destroying(Object& o) { return o.destroying_; }
  static bool& Destroying(Component& c) { return c.destroying_; }
  static std::vector<std::shared_ptr<Component>>& ComponentsOf(Object& o) { return o.components_; }
  static std::vector<std::shared_ptr<detail::TaskCore>>& TasksOf(Component& c) { return c.tasks_; }
  static Transform*& ParentOf(Transform& t) { return t.parent_; }
  static std::vector<Transform*>& ChildrenOf(Transform& t) { return t.children_; }

  static void CallCreated(Component& c) { c.OnCreated(); }
  static void CallEnabled(Component& c) { c.OnEnabled(); }
  static void CallDisabled(Component& c) { c.OnDisabled(); }
  static void CallStarted(Component& c) { c.OnStarted(); }
  static void CallFrame(Component& c) { c.OnFrame(); }
  static void CallGuiPass(Component& c) { c.OnGuiPass(); }
  static void CallPaused(Component& c, bool paused) { c.OnPaused(paused); }
  static void CallQuitting(Component& c) { c.OnQuitting(); }
  static void CallDestroying(Component& c) { c.OnDestroying(); }
};

namespace detail {

struct WorldState {
  std::vector<std::shared_ptr<Object>> objects;   // live objects in creation order
  std::vector<std::shared_ptr<Entity>> released;  // destroyed; freed at the end of the frame
  std::vector<std::weak_ptr<Entity>> pendingDestroy;
  int batchDepth = 0;
  std::vector<std::weak_ptr<Component>> batch;  // creation calls waiting for the batch's end
  bool quitSent = false;
  bool stepping = false;
  Engine::Phase phase = Engine::Phase::Idle;
};
WorldState& World();

// Calls into a component, reporting what it throws on the console.
void Guarded(Component& component, const char* call, const std::function<void()>& body);
// "Type on Path", for console lines.
std::string Describe(const Component& component);

// Runs the creation call (and the enable call) of a component whose object is active.
void RunCreation(Component& component);
// While a batch is open, creation calls of added components wait for its end.
void BeginBatch();
void EndBatch();

void DestroyObjectNow(Object& object);
void DestroyComponentNow(Component& component);
// Destroys a component on its own (not with its object) and takes it off its object.
void DestroyLoneComponent(Component& component);
void RunDeferredDestructions();
void ReleaseDestroyed();
// Every live component, in object creation order, then component order.
std::vector<std::shared_ptr<Component>> SnapshotComponents();

// Tasks.
void Drive(const std::shared_ptr<TaskCore>& leaf);
void Kill(TaskCore& root);
void RunFrameWaits();
void RunEndOfFrameWaits();
// While set, stopped tasks wake nobody (the engine is being reset).
void SetTearingDown(bool tearingDown);

// Other parts of the frame.
void TimeBeginFrame();
void InputBeginFrame();
void ApplySceneLoad();
// Applies a load that a frame hook asked for during this frame's hooks (the content catalog's
// scene activation), so that it takes effect in this frame rather than the next.
void ApplySceneLoadAskedByHooks();
void RunFrameHooks();
void BeginGuiPass();
void EndGuiPass();
void DeliverMessages();
void RunDelayedCalls();
void ForgetDelayedCalls(const Component& component);

}  // namespace detail
}  // namespace engine

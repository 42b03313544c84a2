// The object world: creation, hierarchy, activation and destruction of objects and components.
#include <algorithm>
#include <exception>

#include "engine/core/Console.h"
#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace detail {

WorldState& World() {
  static WorldState state;
  return state;
}

std::string Describe(const Component& component) {
  std::string text = component.TypeName();
  // Gives the type name and, for an attached component, the object's path, as in "Mover on
  // Root/Arm".
  if (Object* owner = WorldAccess::OwnerOf(const_cast<Component&>(component)))
    text += " on " + owner->GetTransform().Path();
  return text;
}

// An exception from a component's call ends here as a console message, so the loops and
// destruction steps around it carry on with the next component.
void Guarded(Component& component, const char* call, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    Console::Exception(e.what(), std::string("in ") + call + " of " + Describe(component));
  } catch (...) {
    Console::Exception("unknown error", std::string("in ") + call + " of " + Describe(component));
  }
}

void RunCreation(Component& c) {
  // Marked before the call, so that an activity change made inside the creation call does not run
  // creation a second time.
  WorldAccess::Created(c) = true;
  WorldAccess::CreationDeferred(c) = false;
  Guarded(c, "the creation call", [&] { WorldAccess::CallCreated(c); });
  // Asked after the creation call, which may have disabled the component or deactivated its
  // object.
  if (c.IsActiveAndEnabled()) Guarded(c, "the enable call", [&] { WorldAccess::CallEnabled(c); });
}

void BeginBatch() { ++World().batchDepth; }

void EndBatch() {
  auto& world = World();
  // Only the outermost end runs the batch: after two begins, the first end leaves the depth at 1
  // and returns, the second reaches 0.
  if (--world.batchDepth > 0) return;
  // Creation calls may open a batch of their own, which fills the member list while this one is
  // being walked.
  auto batch = std::move(world.batch);
  world.batch.clear();
  for (auto& weak : batch) {
    auto c = weak.lock();
    if (!c || c->IsDestroyed() || WorldAccess::Created(*c)) continue;
    // Cleared even when the owner is inactive; ActivityChanged then runs the creation once the
    // object becomes active.
    WorldAccess::CreationDeferred(*c) = false;
    Object* owner = WorldAccess::OwnerOf(*c);
    if (owner && owner->ActiveInHierarchy()) RunCreation(*c);
  }
}

// The shared pointers keep the listed components allocated while the caller works through them,
// whatever happens to their objects meanwhile.
std::vector<std::shared_ptr<Component>> SnapshotComponents() {
  std::vector<std::shared_ptr<Component>> all;
  for (const auto& object : World().objects)
    for (const auto& c : WorldAccess::ComponentsOf(*object))
      if (!c->IsDestroyed()) all.push_back(c);
  return all;
}

namespace {

// The object and its descendants, parents before children.
void CollectSubtree(Object& top, std::vector<Object*>& out) {
  out.push_back(&top);
  for (Transform* child : WorldAccess::ChildrenOf(top.GetTransform()))
    CollectSubtree(child->GetObject(), out);
}

// Runs the calls of a change of activity in the hierarchy below top (top included). Objects whose
// own flag is off were inactive before and after, so their subtrees are left out.
void ActivityChanged(Object& top, bool nowActive, bool isTop = true) {
  if (!isTop && !top.ActiveSelf()) return;
  auto components = WorldAccess::ComponentsOf(top);  // calls may add or remove components
  for (auto& c : components) {
    // Checked again for each component, because an earlier call may have switched the object back;
    // the remaining ones then get no call for a state that no longer holds.
    if (c->IsDestroyed() || top.ActiveInHierarchy() != nowActive) continue;
    if (nowActive) {
      if (!WorldAccess::Created(*c)) {
        // A component whose creation is deferred is left to EndBatch.
        if (!WorldAccess::CreationDeferred(*c)) RunCreation(*c);
      } else if (c->Enabled()) {
        Guarded(*c, "the enable call", [&] { WorldAccess::CallEnabled(*c); });
      }
    } else {
      if (WorldAccess::Created(*c) && c->Enabled())
        Guarded(*c, "the disable call", [&] { WorldAccess::CallDisabled(*c); });
      // Tasks depend on the object's activity, not on the enabled flag, so they stop for disabled
      // and not yet created components too.
      c->StopAllTasks();
    }
  }
  // Copied, because the calls may hang children elsewhere or add new ones.
  auto children = WorldAccess::ChildrenOf(top.GetTransform());
  for (Transform* child : children)
    if (!child->GetObject().IsDestroyed()) ActivityChanged(child->GetObject(), nowActive, false);
}

// Keeps a destroyed entity allocated until ReleaseDestroyed, so a component whose own call led to
// its destruction is not freed while that call is still on the stack.
void Release(std::shared_ptr<Entity> entity) { World().released.push_back(std::move(entity)); }

}  // namespace

void DestroyComponentNow(Component& c) {
  if (c.IsDestroyed() || WorldAccess::Destroying(c)) return;
  auto keep = std::static_pointer_cast<Component>(c.shared_from_this());
  // Read before anything changes: a component that was disabled or inactive gets no disable call.
  bool wasActive = c.IsActiveAndEnabled();
  WorldAccess::Destroying(c) = true;  // no second destruction while the calls run
  if (wasActive) Guarded(c, "the disable call", [&] { WorldAccess::CallDisabled(c); });
  c.StopAllTasks();
  if (WorldAccess::Created(c)) Guarded(c, "the destruction call", [&] { WorldAccess::CallDestroying(c); });
  // Marked only after both calls, so they still see a component that is not yet destroyed.
  EntityAccess::MarkDestroyed(c);
  c.StopAllTasks();  // tasks the destruction call may have started
  ForgetDelayedCalls(c);
  Release(keep);
}

void DestroyLoneComponent(Component& c) {
  if (c.IsDestroyed()) return;
  DestroyComponentNow(c);
  // c can still be read here because the released list holds it. The owner's list is trimmed in
  // this function and not in DestroyComponentNow, since DestroyObjectNow calls that while walking
  // the same list.
  if (Object* owner = WorldAccess::OwnerOf(c)) {
    auto& list = WorldAccess::ComponentsOf(*owner);
    std::erase_if(list, [&](const std::shared_ptr<Component>& x) { return x.get() == &c; });
  }
}

void DestroyObjectNow(Object& top) {
  if (top.IsDestroyed() || WorldAccess::Destroying(top)) return;
  auto keepTop = std::static_pointer_cast<Object>(top.shared_from_this());
  std::vector<Object*> subtree;
  CollectSubtree(top, subtree);
  // The whole subtree is flagged before any call runs, so a call that destroys a member of it
  // immediately finds the flag and returns.
  for (Object* o : subtree) WorldAccess::Destroying(*o) = true;
  for (Object* o : subtree) {
    auto components = WorldAccess::ComponentsOf(*o);
    for (auto& c : components) DestroyComponentNow(*c);
  }
  // The calls may have hung new objects or components below; they go without calls.
  subtree.clear();
  CollectSubtree(top, subtree);
  for (Object* o : subtree) {
    for (auto& c : WorldAccess::ComponentsOf(*o))
      if (!c->IsDestroyed()) DestroyComponentNow(*c);
    EntityAccess::MarkDestroyed(*o);
  }
  Transform& t = top.GetTransform();
  // Only the top is unhooked from a living parent; links inside the subtree join objects that are
  // all going.
  if (Transform* parent = WorldAccess::ParentOf(t)) {
    auto& siblings = WorldAccess::ChildrenOf(*parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &t), siblings.end());
    WorldAccess::ParentOf(t) = nullptr;
  }
  auto& objects = World().objects;
  // One pass takes out the whole subtree by its destroyed mark, and Release takes over a reference
  // before the entry is erased.
  std::erase_if(objects, [&](const std::shared_ptr<Object>& o) {
    if (!o->IsDestroyed()) return false;
    Release(o);
    return true;
  });
}

void RunDeferredDestructions() {
  auto& world = World();
  // Destruction calls may ask for more destructions; they go in the same phase.
  while (!world.pendingDestroy.empty()) {
    auto pending = std::move(world.pendingDestroy);
    world.pendingDestroy.clear();
    for (auto& weak : pending) {
      auto entity = weak.lock();
      // With a parent and its child both pending, destroying the parent also destroys the child,
      // and the child's own entry is skipped here.
      if (!entity || entity->IsDestroyed()) continue;
      if (auto* object = dynamic_cast<Object*>(entity.get()))
        DestroyObjectNow(*object);
      else if (auto* component = dynamic_cast<Component*>(entity.get()))
        DestroyLoneComponent(*component);
    }
  }
}

void ReleaseDestroyed() {
  // Freed here, outside any call into a component. Freeing may destroy task frames whose locals
  // hold the last reference to something else destroyed, so loop until nothing is left.
  while (!World().released.empty()) {
    // The local list is freed at the end of each round; anything released by those destructors
    // lands in the emptied member list and is seen by the loop condition.
    auto released = std::move(World().released);
    World().released.clear();
  }
}

void ResetWorld() {
  auto& world = World();
  // Set first, so that killing a task below does not resume the tasks waiting for it.
  SetTearingDown(true);
  // Objects go without calls into their components. Dropping a task frame runs the destructors of
  // its locals, which may create objects again; those go in the next round.
  for (int round = 0; round < 8 && !world.objects.empty(); ++round) {
    auto objects = std::move(world.objects);
    world.objects.clear();
    for (auto& object : objects) {
      for (auto& c : WorldAccess::ComponentsOf(*object)) {
        // Marked before the tasks are killed, so a destructor in a task frame that tries to start
        // a task on this component is refused.
        EntityAccess::MarkDestroyed(*c);
        auto tasks = WorldAccess::TasksOf(*c);
        for (auto& t : tasks) Kill(*t);
      }
      EntityAccess::MarkDestroyed(*object);
    }
    // A separate pass, so parent and child pointers are cut only after every object of the round
    // has been marked and its tasks dropped.
    for (auto& object : objects) {
      WorldAccess::ChildrenOf(object->GetTransform()).clear();
      WorldAccess::ParentOf(object->GetTransform()) = nullptr;
    }
  }
  world.objects.clear();
  world.pendingDestroy.clear();
  world.batch.clear();
  world.batchDepth = 0;
  world.quitSent = false;
  world.phase = Engine::Phase::Idle;
  world.stepping = false;
  ReleaseDestroyed();
  SetTearingDown(false);
}
namespace {
const ProcessState::Holder holder{"engine::World", ProcessState::Stage::World, &ResetWorld};
}  // namespace

}  // namespace detail

// --- Transform -------------------------------------------------------------------------------

void Transform::SetParent(Transform* parent) {
  // Hanging an object where it already hangs changes nothing, not even its place among the
  // siblings.
  if (parent == parent_) return;
  if (object_->IsDestroyed()) return;
  if (parent) {
    if (parent->object_->IsDestroyed()) {
      Console::Error("SetParent: the new parent of \"" + object_->Name() + "\" has been destroyed");
      return;
    }
    // Walks up from the new parent: for A/B/C, hanging A below C visits C, B and then A, and is
    // refused. Accepting it would make a loop that the upward walks in Root and Path never leave.
    for (Transform* t = parent; t; t = t->parent_) {
      if (t == this) {
        Console::Error("SetParent: \"" + object_->Name() + "\" cannot be hung below itself");
        return;
      }
    }
  }
  // Activity is compared around the move: an active object hung below an inactive parent goes from
  // true to false and gets its disable calls. The links are changed first, so those calls see the
  // new hierarchy.
  bool before = object_->ActiveInHierarchy();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  bool after = object_->ActiveInHierarchy();
  if (before != after) detail::ActivityChanged(*object_, after);
}

Transform& Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// Looks at direct children only, inactive ones included, and returns the first match or null.
Transform* Transform::Find(std::string_view name) const {
  for (Transform* child : children_)
    if (child->object_->Name() == name) return child;
  return nullptr;
}

std::string Transform::Path() const {
  std::string path = object_->Name();
  // Built from the object upward: "Hand", then "Arm/Hand", then "Root/Arm/Hand".
  for (const Transform* t = parent_; t; t = t->parent_) path = t->object_->Name() + "/" + path;
  return path;
}

// --- Object ----------------------------------------------------------------------------------

Object::Object(PassKey, std::string name) : name_(std::move(name)), transform_(this) {}
Object::~Object() = default;

Object* Object::Create(std::string name) {
  auto object = std::make_shared<Object>(PassKey{}, std::move(name));
  // The world's list owns the object; callers get a plain pointer that does not keep it alive.
  detail::World().objects.push_back(object);
  return object.get();
}

bool Object::ActiveInHierarchy() const {
  if (IsDestroyed()) return false;
  // One switched-off flag anywhere from the object up to its root makes it inactive.
  for (const Transform* t = &transform_; t; t = t->Parent())
    if (!t->GetObject().activeSelf_) return false;
  return true;
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active || IsDestroyed()) return;
  bool before = ActiveInHierarchy();
  activeSelf_ = active;
  bool after = ActiveInHierarchy();
  // Below an inactive parent only the flag changes: activity is false before and after, so no
  // calls run until the parent is switched on.
  if (before != after) detail::ActivityChanged(*this, after);
}

bool Object::Attach(std::shared_ptr<Component> component) {
  if (IsDestroyed()) {
    Console::Error("AddComponent: the object \"" + name_ + "\" has been destroyed");
    return false;
  }
  if (!component || WorldAccess::OwnerOf(*component)) {
    Console::Error("AddComponent: the component is missing or already attached");
    return false;
  }
  // The owner is set before creation runs, so the creation call can already reach its object.
  WorldAccess::OwnerOf(*component) = this;
  components_.push_back(component);
  auto& world = detail::World();
  // Creation waits for the outermost EndBatch inside a batch and runs at once on an active object.
  // On an inactive object it waits for the first activation, which ActivityChanged notices by the
  // unset created mark.
  if (world.batchDepth > 0) {
    WorldAccess::CreationDeferred(*component) = true;
    world.batch.push_back(component);
  } else if (ActiveInHierarchy()) {
    detail::RunCreation(*component);
  }
  return true;
}

std::vector<Component*> Object::Components() const {
  std::vector<Component*> live;
  for (const auto& c : components_)
    if (!c->IsDestroyed()) live.push_back(c.get());
  return live;
}

void KeepAcrossSceneLoads(Object* object) {
  if (IsNullOrDestroyed(object)) return;
  if (object->GetTransform().Parent()) {
    Console::Warning("KeepAcrossSceneLoads: \"" + object->Name() +
                     "\" is not a root object; only root objects can be kept across scene loads");
    return;
  }
  object->keep_ = true;
}

void Destroy(Object* object) {
  if (IsNullOrDestroyed(object) || WorldAccess::DestroyPending(*object)) return;
  // The flag makes repeated calls queue the entity once. It stays alive and can be found until
  // RunDeferredDestructions reaches it; the weak pointer allows for it being gone by then.
  WorldAccess::DestroyPending(*object) = true;
  detail::World().pendingDestroy.push_back(object->weak_from_this());
}

void Destroy(Component* component) {
  if (IsNullOrDestroyed(component) || WorldAccess::DestroyPending(*component)) return;
  WorldAccess::DestroyPending(*component) = true;
  detail::World().pendingDestroy.push_back(component->weak_from_this());
}

void DestroyImmediate(Object* object) {
  // Runs the destruction calls before returning, but the memory stays until ReleaseDestroyed.
  if (!IsNullOrDestroyed(object)) detail::DestroyObjectNow(*object);
}

void DestroyImmediate(Component* component) {
  if (!IsNullOrDestroyed(component)) detail::DestroyLoneComponent(*component);
}

Object* FindObject(std::string_view name) {
  for (const auto& object : detail::World().objects)
    if (object->Name() == name && object->ActiveInHierarchy()) return object.get();
  return nullptr;
}

// Unlike FindObject this includes inactive objects; the pointers do not keep them alive.
std::vector<Object*> AllObjects() {
  std::vector<Object*> all;
  for (const auto& object : detail::World().objects)
    if (!object->IsDestroyed()) all.push_back(object.get());
  return all;
}

}  // namespace engine

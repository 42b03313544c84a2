#pragma once
// Components: the behaviour attached to engine objects, called by the engine at fixed points.
//
// Calls, in the order a component sees them (docs/frame-order.md has the frame table):
//   OnCreated    once, when the component is added (or its object first becomes active)
//   OnEnabled    after OnCreated, and whenever it becomes enabled on an active object
//   OnStarted    once, in the start phase of the first frame in which it is enabled and active
//   OnFrame      every frame while enabled and active, from the frame of OnStarted on
//   OnGuiPass    every frame while enabled and active, in the GUI pass
//   OnDisabled   when it stops being enabled and active (also before its destruction)
//   OnPaused     when the application is paused or resumed
//   OnQuitting   when the application quits
//   OnDestroying once, when it is destroyed (only if OnCreated ran)
// An error thrown from any of them goes to the engine console; the engine carries on.
//
// A component hosts tasks (StartTask). They stop when the component is destroyed or its object is
// deactivated, not when only the component is disabled.
//
// Methods can be exposed by name, for the text messages of MessageQueue and for CallLater.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/core/TypeName.h"

namespace engine {

class Component : public Entity {
 public:
  Component() = default;
  // A copy (an instance of a template object) takes the original's enabled flag only: exposed
  // methods and tasks belong to the original, so components expose their methods in OnCreated.
  Component(const Component& other) : Entity(other), enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override;

  Object& GetObject() const;
  Transform& GetTransform() const { return GetObject().GetTransform(); }
  const std::string& Name() const { return GetObject().Name(); }
  // The type's engine name (TypeName.h), e.g. "Wrenfel.CoroutineRunner".
  virtual std::string TypeName() const { return FullTypeName(typeid(*this)); }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, created and on an object that is active in the hierarchy.
  bool IsActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const {
    return GetObject().template GetComponent<T>();
  }

  // --- Tasks -----------------------------------------------------------------------------------
  // Starts a task on this component and runs its first step at once. On a destroyed component or
  // an inactive object the task is not run: an error goes to the console and the handle reads
  // Stopped.
  template <class T>
  TaskHandle StartTask(Task<T> task) {
    return StartRoot(task.Release());
  }
  // Stops every task started on this component, whoever started it; tasks of other components
  // go on.
  void StopAllTasks();
  void StopTask(const TaskHandle& handle) { handle.Stop(); }
  std::size_t RunningTaskCount() const { return tasks_.size(); }

  // --- Methods by name -------------------------------------------------------------------------
  using Method = std::function<void(const std::string& argument)>;
  void ExposeMethod(const std::string& name, Method method);
  void ExposeMethod(const std::string& name, std::function<void()> method);
  bool HasMethod(const std::string& name) const { return methods_.count(name) != 0; }
  // Calls an exposed method; false when there is none of that name.
  bool CallMethod(const std::string& name, const std::string& argument = {});

  // Calls the exposed method `name` after `seconds` of game time, in the delayed-call phase of
  // the first frame at which they have passed. Dropped when the component is destroyed first.
  void CallLater(const std::string& name, double seconds);
  void CancelCalls(const std::string& name);
  void CancelCalls();
  bool IsCallPending(const std::string& name) const;

 protected:
  virtual void OnCreated() {}
  virtual void OnEnabled() {}
  virtual void OnDisabled() {}
  virtual void OnStarted() {}
  virtual void OnFrame() {}
  virtual void OnGuiPass() {}
  virtual void OnPaused(bool paused) {}
  virtual void OnQuitting() {}
  virtual void OnDestroying() {}

 private:
  friend struct WorldAccess;
  TaskHandle StartRoot(std::shared_ptr<detail::TaskCore> core);

  Object* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool creationDeferred_ = false;  // added while a scene or template was being built
  bool started_ = false;
  bool destroyPending_ = false;
  bool destroying_ = false;
  std::vector<std::shared_ptr<detail::TaskCore>> tasks_;
  std::map<std::string, Method> methods_;
};

// The first component of type T on an object that is active in the hierarchy, across all loaded
// scenes, in object creation order; or nullptr.
template <class T>
T* FindFirst() {
  for (Object* object : AllObjects())
    if (object->ActiveInHierarchy())
      if (T* found = object->GetComponent<T>()) return found;
  return nullptr;
}

}  // namespace engine

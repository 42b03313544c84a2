#pragma once
// Engine objects: a name, an active flag, a transform (the place in the hierarchy) and components.
//
// Lifetime rules
// - Object::Create makes a root object in the loaded scene. Destroy() takes effect at the end of
//   the frame, DestroyImmediate() at once; destroying an object destroys its children and its
//   components (disable call when it was enabled, then the destruction call).
// - A root object marked with KeepAcrossSceneLoads survives single-mode scene loads, and so does
//   everything hung under it; every other object goes when a scene is loaded.
// - Adding a component runs its creation call at once (then its enable call) when the object is
//   active in the hierarchy; on an inactive object both wait for the first activation. While a
//   scene is being built or a template instantiated, creation calls wait until the whole set of
//   objects exists, so a creation call can find components that have not had theirs yet.
// Main thread only.
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Entity.h"

namespace engine {

class Component;
class Object;

// The hierarchy node of an object: parent and children. Lives and dies with its object.
class Transform {
 public:
  Object& GetObject() const { return *object_; }

  Transform* Parent() const { return parent_; }
  // Hangs the object under parent (nullptr: makes it a root). Refuses, with an error on the
  // console, a parent that is destroyed, the object itself or one of its descendants.
  void SetParent(Transform* parent);

  std::size_t ChildCount() const { return children_.size(); }
  Transform* Child(std::size_t index) const { return children_.at(index); }
  const std::vector<Transform*>& Children() const { return children_; }
  Transform& Root();
  // The first direct child whose object has this name, or nullptr.
  Transform* Find(std::string_view name) const;
  // Names from the root down to this node, joined by "/".
  std::string Path() const;

 private:
  friend class Object;
  friend struct WorldAccess;
  explicit Transform(Object* object) : object_(object) {}
  Object* object_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

class Object final : public Entity {
  struct PassKey {};

 public:
  static constexpr const char* kDefaultName = "New Object";

  // Creates a root object in the loaded scene.
  static Object* Create(std::string name = kDefaultName);

  Object(PassKey, std::string name);
  ~Object() override;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  Transform& GetTransform() { return transform_; }
  const Transform& GetTransform() const { return transform_; }

  bool ActiveSelf() const { return activeSelf_; }
  // Active itself and every ancestor active.
  bool ActiveInHierarchy() const;
  // Activation runs pending creation calls and enable calls below; deactivation runs disable
  // calls and stops the tasks of every component that becomes inactive.
  void SetActive(bool active);

  // Adds a component built from args. Returns nullptr (error on the console) on a destroyed object.
  template <class T, class... Args>
  requires std::derived_from<T, Component> T* AddComponent(Args&&... args) {
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    return Attach(std::move(component)) ? raw : nullptr;
  }
  // Attaches a component made elsewhere (the template and copy code use it).
  bool Attach(std::shared_ptr<Component> component);

  // The first live component of type T (or derived from it), or nullptr.
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !t->IsDestroyed()) return t;
    return nullptr;
  }
  template <class T>
  bool TryGetComponent(T*& out) const {
    out = GetComponent<T>();
    return out != nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !t->IsDestroyed()) found.push_back(t);
    return found;
  }
  // Every live component, in the order they were added.
  std::vector<Component*> Components() const;

  bool KeptAcrossSceneLoads() const { return keep_; }

 private:
  friend struct WorldAccess;
  friend void KeepAcrossSceneLoads(Object* object);
  std::string name_;
  Transform transform_;
  bool activeSelf_ = true;
  bool keep_ = false;
  bool destroyPending_ = false;
  bool destroying_ = false;
  std::vector<std::shared_ptr<Component>> components_;
};

// Marks a root object (and so everything under it) to survive scene loads. On a child object it
// only warns, as the mark belongs to roots.
void KeepAcrossSceneLoads(Object* object);

// Destruction at the end of the current frame (outside a frame: at the end of the next one).
void Destroy(Object* object);
void Destroy(Component* component);
// Destruction at once.
void DestroyImmediate(Object* object);
void DestroyImmediate(Component* component);

// The first object with this name that is active in the hierarchy, in creation order; or nullptr.
Object* FindObject(std::string_view name);
// Every live object, roots and children, in creation order.
std::vector<Object*> AllObjects();

}  // namespace engine

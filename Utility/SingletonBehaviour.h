#pragma once
// One-per-type persistent components.
//
//   class GameApp : public SingletonBehaviour<GameApp> { ... };
//   GameApp* app = GameApp::Instance();   // found or created on first access
//
// SingletonBehaviour<T>: one live instance of T for the whole process. The accessor finds an
// active T in the loaded scenes or makes a new object with one; the instance's object is renamed
// "<full name of T> (Singleton)" and hung under the persistent root, so it survives scene loads.
// A second T destroys its own object (with the warning "<name> (Singleton) already exists").
// Once the live instance is destroyed the type has no instance for the rest of the process: the
// accessor returns null, warning "<name> (Singleton) already destroyed, Returning null." once.
// The full name of T is the engine's type name (engine/core/TypeName.h), e.g.
// Wrenfel.CoroutineRunner; a type may state it with a static kFullName.
//
// SingletonBehaviour<> (no type): owns the persistent root object "SingletonBehaviour".
//
// Main thread only; nothing here takes a lock.
#include <functional>
#include <string>
#include <type_traits>

#include "Log/Format.h"
#include "Log/Log.h"
#include "engine/core/Component.h"
#include "engine/core/Entity.h"
#include "engine/core/Object.h"
#include "engine/core/TypeName.h"

namespace Wrenfel {

template <class T = void>
class SingletonBehaviour;

// The persistent root under which every kept instance hangs.
template <>
class SingletonBehaviour<void> {
 public:
  static constexpr const char* kRootName = "SingletonBehaviour";

  // The root's transform, created (and kept across scene loads) when missing or destroyed.
  static engine::Transform& Parent();

  // For tests only: forgets the root and the instance state of every type.
  static void ResetForTests();
  // Used by SingletonBehaviour<T> to take part in ResetForTests.
  static void AddReset(std::function<void()> reset);

 private:
  static engine::Ref<engine::Object> parent_;
};

template <class T>
class SingletonBehaviour : public engine::Component {
 public:
  // The live instance, found or created on demand; nullptr once it has been destroyed.
  static T* Instance() {
    static_assert(std::is_base_of_v<SingletonBehaviour<T>, T>, "T must derive from SingletonBehaviour<T>");
    TakePartInReset();
    if (destroyed_) {
      if (warnForDestroyed_) {
        Log::Warn(Format("{0} (Singleton) already destroyed, Returning null.", FullName()));
        warnForDestroyed_ = false;
      }
      return nullptr;
    }
    if (instance_.IsNull()) instance_ = engine::FindFirst<T>();
    if (instance_.IsNull()) {
      T* created = engine::Object::Create()->template AddComponent<T>();
      // Inside a scene build the creation call comes later; it finds itself registered.
      if (instance_.IsNull()) instance_ = created;
    }
    return instance_.Get();
  }

  static std::string FullName() { return engine::FullTypeName<T>(); }

 protected:
  SingletonBehaviour() = default;

  // Called at the end of the creation call of the component that becomes or stays the instance.
  virtual void OnAwake() {}

  // Subclasses that extend the destruction call call this one.
  void OnDestroying() override {
    if (instance_.Get() == static_cast<T*>(this)) {
      instance_.Reset();
      destroyed_ = true;
    }
  }

 private:
  void OnCreated() final {
    TakePartInReset();
    T* self = static_cast<T*>(this);
    if (!instance_.IsNull() && instance_.Get() != self) {
      Log::Warn(Format("{0} (Singleton) already exists", FullName()));
      engine::Destroy(&GetObject());
      return;
    }
    instance_ = self;
    GetObject().SetName(Format("{0} (Singleton)", FullName()));
    GetTransform().SetParent(&SingletonBehaviour<>::Parent());
    OnAwake();
  }

  static void TakePartInReset() {
    if (resetAdded_) return;
    resetAdded_ = true;
    SingletonBehaviour<>::AddReset([] {
      instance_.Reset();
      destroyed_ = false;
      warnForDestroyed_ = true;
      resetAdded_ = false;
    });
  }

  inline static engine::Ref<T> instance_;
  inline static bool destroyed_ = false;
  inline static bool warnForDestroyed_ = true;
  inline static bool resetAdded_ = false;
};

}  // namespace Wrenfel

#pragma once
// Life of engine objects and components, and the handles that outlive them.
//
// Every engine object and component is an Entity. The engine owns them; callers hold either a raw
// pointer (valid until the end of the frame in which the entity is destroyed, so a pointer taken
// during a frame can always be asked IsDestroyed() within that frame) or a Ref<T>, which may be
// kept for as long as the caller likes: once the entity is destroyed the Ref reads as null and
// never dangles.
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

class Entity : public std::enable_shared_from_this<Entity> {
 public:
  Entity() = default;
  // Copies (for template instances) take nothing of the original's life.
  Entity(const Entity&) : std::enable_shared_from_this<Entity>() {}
  Entity& operator=(const Entity&) = delete;
  virtual ~Entity() = default;

  // True once the engine has destroyed the entity (never reset).
  bool IsDestroyed() const { return destroyed_; }

 private:
  friend struct EntityAccess;
  bool destroyed_ = false;
};

// Raised when a null or destroyed handle is dereferenced.
class DestroyedError : public std::logic_error {
 public:
  explicit DestroyedError(const std::string& what) : std::logic_error(what) {}
};

// A handle that tells a destroyed entity from a live one.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* entity) : ptr_(entity) {
    if (entity) life_ = static_cast<const Entity*>(entity)->weak_from_this();
  }

  // True when the handle was never set or its entity has been destroyed.
  bool IsNull() const {
    auto life = life_.lock();
    return !life || life->IsDestroyed();
  }
  explicit operator bool() const { return !IsNull(); }

  // The entity, or nullptr when IsNull().
  T* Get() const { return IsNull() ? nullptr : ptr_; }
  T* operator->() const { return &operator*(); }
  T& operator*() const {
    if (IsNull())
      throw DestroyedError("The engine object behind this handle has been destroyed or was never set");
    return *ptr_;
  }

  void Reset() {
    life_.reset();
    ptr_ = nullptr;
  }

  // Identity: two handles are equal when they were made from the same entity.
  friend bool operator==(const Ref& a, const Ref& b) {
    return a.ptr_ == b.ptr_ && !a.life_.owner_before(b.life_) && !b.life_.owner_before(a.life_);
  }

 private:
  std::weak_ptr<const Entity> life_;
  T* ptr_ = nullptr;
};

// The engine's equality with null for a raw pointer taken this frame.
inline bool IsNullOrDestroyed(const Entity* entity) { return entity == nullptr || entity->IsDestroyed(); }

}  // namespace engine

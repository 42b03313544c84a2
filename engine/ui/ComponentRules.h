#pragma once
// Rules a component type states about itself, as the editor reads them when a component is
// attached:
//
//   class Binder : public engine::Component {
//    public:
//     static constexpr bool kRunsInEditMode = true;     // its calls run in the editor's edit mode too
//     using RequiredComponents = std::tuple<Image>;     // attaching it attaches these first when missing
//     static constexpr bool kOnePerObject = true;       // at most one per object (derived ones count)
//   };
//
// A derived type inherits the rules of its base. AddComponentByRules attaches a component the way
// the editor does; Object::AddComponent attaches it plainly. The headless engine is always in
// play, so a component marked for edit mode gets exactly the calls it gets in play; the mark is
// what an editor build reads to call it while scenes are edited as well.
// Main thread only.
#include <string>
#include <tuple>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/core/TypeName.h"

namespace engine {

template <class T>
inline constexpr bool RunsInEditMode = [] {
  if constexpr (requires { T::kRunsInEditMode; })
    return static_cast<bool>(T::kRunsInEditMode);
  else
    return false;
}();

template <class T>
inline constexpr bool OnePerObject = [] {
  if constexpr (requires { T::kOnePerObject; })
    return static_cast<bool>(T::kOnePerObject);
  else
    return false;
}();

namespace detail {
template <class T>
struct RequiredOf {
  using type = std::tuple<>;
};
template <class T>
requires requires { typename T::RequiredComponents; }
struct RequiredOf<T> {
  using type = typename T::RequiredComponents;
};
}  // namespace detail

// The component types T requires on its object, as a std::tuple.
template <class T>
using RequiredComponentsOf = typename detail::RequiredOf<T>::type;

template <class T, class... Args>
requires std::derived_from<T, Component> T* AddComponentByRules(Object& object, Args&&... args);

namespace detail {
template <class Tuple>
struct AddMissing;
template <class... R>
struct AddMissing<std::tuple<R...>> {
  // False when one of them could not be attached.
  static bool To(Object& object) {
    return ((object.GetComponent<R>() != nullptr || AddComponentByRules<R>(object) != nullptr) && ...);
  }
};
}  // namespace detail

// Attaches a T built from args: first every required component the object lacks (by their own
// rules), then T. Refuses, with an error on the console and nullptr, a second T on an object that
// allows one, and a T whose required components could not be attached.
template <class T, class... Args>
requires std::derived_from<T, Component> T* AddComponentByRules(Object& object, Args&&... args) {
  if constexpr (OnePerObject<T>) {
    if (object.GetComponent<T>() != nullptr) {
      Console::Error("Cannot add " + FullTypeName<T>() + " to \"" + object.Name() +
                     "\": it allows one per object and the object already has one");
      return nullptr;
    }
  }
  if (!detail::AddMissing<RequiredComponentsOf<T>>::To(object)) {
    Console::Error("Cannot add " + FullTypeName<T>() + " to \"" + object.Name() +
                   "\": a component it requires could not be added");
    return nullptr;
  }
  return object.AddComponent<T>(std::forward<Args>(args)...);
}

}  // namespace engine

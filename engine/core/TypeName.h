#pragma once
// The engine's type-name text: the namespace-qualified name of a type with "." between the parts,
// e.g. Wrenfel.CoroutineRunner for Wrenfel::CoroutineRunner. It is derived from the C++ name; a
// type whose engine name differs from its C++ name states it with a static member of its own:
//   static constexpr const char* kFullName = "Some.Name";
// (a derived type does not inherit it usefully: each type that needs one declares its own).
#include <string>
#include <typeinfo>

namespace engine {

// The dotted form of a C++ runtime type (demangled, "::" replaced by ".").
std::string FullTypeName(const std::type_info& type);

template <class T>
std::string FullTypeName() {
  if constexpr (requires { T::kFullName; }) {
    return std::string(T::kFullName);
  } else {
    return FullTypeName(typeid(T));
  }
}

}  // namespace engine

#pragma once
// The table tool's composite formatting ("{0}"-style placeholders), over the engine's formatter
// (engine/core/CompositeFormat.h), so that its messages write patterns and numbers exactly as the
// rest of the project does.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/CompositeFormat.h"
#include "engine/core/NumberFormat.h"

namespace quillet {

// A malformed composite format: an unmatched brace, a bad placeholder, an index not below the
// number of arguments, or a number format the argument cannot apply.
using FormatError = engine::FormatError;

namespace detail {

// How one argument writes itself with its placeholder's format. Numbers, bool, enumerations (as
// their numbers) and text are known, a null text being the empty text; any other type formats
// itself through a ToText(value, format) found by argument-dependent lookup.
template <class T>
std::string Render(const void* p, std::string_view format) {
  const T& v = *static_cast<const T*>(p);
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "True" : "False";
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string(1, v);
  } else if constexpr (std::is_enum_v<T>) {
    using U = std::underlying_type_t<T>;
    const U number = static_cast<U>(v);
    return Render<U>(&number, format);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return engine::FormatSigned(v, static_cast<int>(sizeof(T) * 8), format);
  } else if constexpr (std::is_integral_v<T>) {
    return engine::FormatUnsigned(v, static_cast<int>(sizeof(T) * 8), format);
  } else if constexpr (std::is_same_v<T, float>) {
    return engine::FormatFloat(v, format);
  } else if constexpr (std::is_floating_point_v<T>) {
    return engine::FormatDouble(static_cast<double>(v), format);
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return v ? std::string(v) : std::string();
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return {};
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(v));
  } else {
    return ToText(v, format);
  }
}

}  // namespace detail

// Fills pattern's placeholders "{index[,width][:format]}" with args; "{{" and "}}" stand for
// single braces. A positive width pads on the left, a negative one on the right. Throws
// FormatError for a malformed pattern.
template <class... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  const std::array<engine::FormatArgument, sizeof...(Args)> list{
      engine::FormatArgument{static_cast<const void*>(&args), &detail::Render<Args>}...};
  return engine::FormatComposite(pattern, list);
}

}  // namespace quillet

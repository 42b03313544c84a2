#pragma once
// Composite formatting: the one way a text pattern is filled with arguments in this project
// (log lines, localized texts, loading tips), over the engine's formatter
// (engine/core/CompositeFormat.h), which the table tool's logger shares.
//
//   Format("{0} of {1,5:F1}", name, ratio)
//
// A placeholder is "{", the zero-based index of an argument, optionally "," and a width (padding
// to that many characters, right-aligned, left-aligned when negative), optionally ":" and a
// format that the argument applies to itself, and "}". "{{" and "}}" stand for single braces.
// An index that is not below the number of arguments or an unmatched brace throws FormatError.
//
// How a value becomes text is the ToText customisation point: declare
//   std::string ToText(const YourType&);                       // the value's text form, or
//   std::string ToText(const YourType&, std::string_view fmt);  // when it honours a format
// next to the type (found by argument-dependent lookup). Numbers honour the standard numeric
// formats C, D, E, F, G, N, P, R and X with an optional precision of up to two digits ("F2",
// "X4") and custom formats ("0.00", "#,##0", "0.#%"), written with the current culture
// (engine/core/NumberFormat.h, engine/core/Culture.h); every other value ignores a format.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/CompositeFormat.h"
#include "engine/core/NumberFormat.h"

namespace Wrenfel {

// Raised for a pattern that does not fit its arguments, and for a number format that a number
// cannot apply (a hexadecimal format on a floating-point value, an unknown format letter).
using FormatError = engine::FormatError;

namespace detail {
template <class T>
concept Number = std::is_arithmetic_v<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                 !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
                 !std::same_as<T, wchar_t>;
}  // namespace detail

// A number in the given standard or custom numeric format ("" is the general format). Integers
// write all their digits; doubles and floats write the shortest text that reads back as the same
// value.
template <detail::Number T>
std::string FormatNumber(T value, std::string_view format = {}) {
  if constexpr (std::is_same_v<T, float>) {
    return engine::FormatFloat(value, format);
  } else if constexpr (std::is_floating_point_v<T>) {
    return engine::FormatDouble(static_cast<double>(value), format);
  } else if constexpr (std::is_signed_v<T>) {
    return engine::FormatSigned(value, static_cast<int>(sizeof(T) * 8), format);
  } else {
    return engine::FormatUnsigned(value, static_cast<int>(sizeof(T) * 8), format);
  }
}

// The text forms of the built-in kinds of value. A null text or pointer gives the empty text.
inline std::string ToText(const std::string& text) { return text; }
inline std::string ToText(std::string_view text) { return std::string(text); }
inline std::string ToText(const char* text) { return text ? std::string(text) : std::string(); }
inline std::string ToText(char c) { return std::string(1, c); }
inline std::string ToText(bool value) { return value ? "True" : "False"; }
inline std::string ToText(std::nullptr_t) { return {}; }

template <detail::Number T>
std::string ToText(T value) {
  return FormatNumber(value);
}

template <class T>
std::string ToText(const std::optional<T>& value);

// Enumerations without their own ToText write their integer value.
template <class E>
requires std::is_enum_v<E> std::string ToText(E value) {
  return FormatNumber(static_cast<std::underlying_type_t<E>>(value));
}

namespace detail {
template <class T>
concept FormattedText = requires(const T& value, std::string_view format) {
  { ToText(value, format) } -> std::convertible_to<std::string>;
};
template <class T>
concept PlainText = requires(const T& value) {
  { ToText(value) } -> std::convertible_to<std::string>;
};

template <class T>
std::string ArgumentText(const T& value, std::string_view format) {
  if constexpr (Number<T>) {
    return FormatNumber(value, format);
  } else if constexpr (FormattedText<T>) {
    return ToText(value, format);
  } else {
    static_assert(PlainText<T>, "no ToText overload for this type");
    return ToText(value);
  }
}

using FormatArgument = engine::FormatArgument;

template <class T>
std::string ArgumentThunk(const void* value, std::string_view format) {
  return ArgumentText(*static_cast<const T*>(value), format);
}

inline std::string FormatPattern(std::string_view pattern, std::span<const FormatArgument> arguments) {
  return engine::FormatComposite(pattern, arguments);
}
}  // namespace detail

template <class T>
std::string ToText(const std::optional<T>& value) {
  return value ? detail::ArgumentText(*value, {}) : std::string();
}

// Arguments are turned into text only where the pattern names them, each with its own format.
template <class... A>
std::string Format(std::string_view pattern, const A&... args) {
  const std::array<detail::FormatArgument, sizeof...(A)> arguments{
      detail::FormatArgument{static_cast<const void*>(&args), &detail::ArgumentThunk<A>}...};
  return detail::FormatPattern(pattern, arguments);
}

// A pattern filled from a list of texts (the arguments of a localized text).
std::string FormatList(std::string_view pattern, std::span<const std::string> args);

}  // namespace Wrenfel

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillet {

// A malformed composite format: an unmatched brace, a bad placeholder, an index not below the
// number of arguments, or a format the argument does not know.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string FormatInteger(int64_t value, bool isSigned, int bytes, std::string_view format);
std::string FormatFloating(double value, bool single, std::string_view format);

// One argument of a composite format, kept by reference and rendered with its placeholder's
// format text. Numbers, bool, enumerations (as their numbers) and text are known; any other type
// formats itself through a ToText(value, format) found by argument-dependent lookup.
class FormatArg {
 public:
  template <class T>
  explicit FormatArg(const T& value) : value_(&value), render_(&Render<T>) {}

  std::string Render(std::string_view format) const { return render_(value_, format); }

 private:
  template <class T>
  static std::string Render(const void* p, std::string_view format) {
    const T& v = *static_cast<const T*>(p);
    if constexpr (std::is_same_v<T, bool>) {
      return v ? "True" : "False";
    } else if constexpr (std::is_same_v<T, char>) {
      return std::string(1, v);
    } else if constexpr (std::is_enum_v<T>) {
      using U = std::underlying_type_t<T>;
      return FormatInteger(static_cast<int64_t>(static_cast<U>(v)), std::is_signed_v<U>, sizeof(U), format);
    } else if constexpr (std::is_integral_v<T>) {
      return FormatInteger(static_cast<int64_t>(v), std::is_signed_v<T>, sizeof(T), format);
    } else if constexpr (std::is_floating_point_v<T>) {
      return FormatFloating(static_cast<double>(v), std::is_same_v<T, float>, format);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string(std::string_view(v));
    } else {
      return ToText(v, format);
    }
  }

  const void* value_;
  std::string (*render_)(const void*, std::string_view);
};

// Fills pattern's placeholders "{index[,width][:format]}" with args; "{{" and "}}" stand for
// single braces. A positive width pads on the left, a negative one on the right. Throws
// FormatError for a malformed pattern.
std::string FormatComposite(std::string_view pattern, std::span<const FormatArg> args);

template <class... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatComposite(pattern, list);
}

}  // namespace quillet

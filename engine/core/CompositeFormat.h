#pragma once
// Composite formatting: a pattern filled with arguments, "{0} of {1,5:F1}".
//
// A placeholder is "{", the zero-based index of an argument, optionally "," and a width (padding
// to that many characters, right-aligned, left-aligned when negative), optionally ":" and a
// format that the argument applies to itself, and "}". "{{" and "}}" stand for single braces.
// An index that is not below the number of arguments or an unmatched brace throws FormatError.
// Each argument is turned into text only where the pattern names it.
#include <span>
#include <string>
#include <string_view>

#include "engine/core/NumberFormat.h"

namespace engine {

// One argument: the value and how it writes itself with a placeholder's format.
struct FormatArgument {
  const void* value;
  std::string (*text)(const void* value, std::string_view format);
};

std::string FormatComposite(std::string_view pattern, std::span<const FormatArgument> arguments);

}  // namespace engine

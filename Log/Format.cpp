/*
 * Fills a pattern from a run-time list of strings by wrapping each one for the shared formatter.
 */
#include "Log/Format.h"

#include <vector>

namespace Wrenfel {

std::string FormatList(std::string_view pattern, std::span<const std::string> args) {
  std::vector<detail::FormatArgument> arguments;
  arguments.reserve(args.size());
  // The entries point into args instead of copying it.
  for (const std::string& arg : args) arguments.push_back({&arg, &detail::ArgumentThunk<std::string>});
  return detail::FormatPattern(pattern, arguments);
}

}  // namespace Wrenfel

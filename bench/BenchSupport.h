#pragma once
// What every benchmark program shares: the command line with repetitions interleaved at random
// (unless it says otherwise), so both sides of a ratio see the same load on a shared machine.
#include <vector>

inline std::vector<char*> InterleavedArguments(int argc, char** argv) {
  static char flag[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, flag);
  return args;
}

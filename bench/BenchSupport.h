#pragma once
// What every benchmark program shares: the command line with repetitions interleaved at random
// (unless it says otherwise), so both sides of a ratio see the same load on a shared machine.
#include <benchmark/benchmark.h>

#include <vector>

inline std::vector<char*> InterleavedArguments(int argc, char** argv) {
  static char flag[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, flag);
  return args;
}

// benchmark::Initialize over that command line.
inline void InitializeInterleaved(int argc, char** argv) {
  static std::vector<char*> args;
  args = InterleavedArguments(argc, argv);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
}

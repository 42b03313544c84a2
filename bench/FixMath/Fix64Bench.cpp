// Fix64 add, multiply, divide, square root and sine in ns per operation, beside the raw 64-bit
// integer operations and libfixmath's Q16.16 operations on the same values, in one run. Every
// Fix64 benchmark also counts heap allocations, which must stay at zero.
#include <benchmark/benchmark.h>
#include <libfixmath/fix16.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "FixMath/Fix64.h"
#include "bench/BenchSupport.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Counting replacements of the global allocator. GCC inlines them and then mistakes the
// malloc/free pair behind new/delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr size_t kCount = 1024;

// Operands as values, then in each representation. Values stay where all three are exact:
// products below 2^15 in size for Q16.16, divisors away from zero.
struct Operands {
  std::vector<double> a, b, root, angle;
  // Factors of 0.9-1.1, each followed by about its inverse, so that a chain of products from 100
  // stays near 100 in every representation.
  std::vector<double> factor;
  Operands() {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> small(-150.0, 150.0), positive(0.01, 1000.0), turn(-6.28, 6.28);
    for (size_t i = 0; i < kCount; ++i) {
      a.push_back(small(rng));
      double d = small(rng);
      b.push_back(d > -1 && d < 1 ? d + 2 : d);
      root.push_back(positive(rng));
      angle.push_back(turn(rng));
    }
    std::uniform_real_distribution<double> near1(0.9, 1.1);
    for (size_t i = 0; i < kCount; i += 2) {
      const double m = near1(rng);
      factor.push_back(m);
      factor.push_back(1.0 / m);
    }
  }
};
const Operands& Values() {
  static const Operands values;
  return values;
}

// The operand and result arrays of one run, in one block with the same byte layout for every
// representation. A store to out[i] whose address matches a pending load's in the low 12 bits is
// taken for a possible alias and stalls the load; with out placed 256 bytes below a multiple of
// 4 KiB from a (and 512 from b), the only loads that out[i] can be mistaken for are long done.
template <class T>
struct Lanes {
  static constexpr size_t kA = 0, kB = 8192 + 256, kOut = 16384 + 4096 - 256;
  static_assert(kCount * sizeof(T) <= 8192 && kB + kCount * sizeof(T) <= kOut);
  alignas(4096) unsigned char bytes[kOut + 8192];
  T* a() { return reinterpret_cast<T*>(bytes + kA); }
  T* b() { return reinterpret_cast<T*>(bytes + kB); }
  T* out() { return reinterpret_cast<T*>(bytes + kOut); }
};

template <class T, class Convert>
void Fill(T* to, const std::vector<double>& from, Convert convert) {
  for (size_t i = 0; i < kCount; ++i) to[i] = convert(from[i]);
}

auto ToFix64 = [](double d) { return Fix64(d); };
auto ToRaw = [](double d) { return Fix64(d).RawValue(); };
auto ToFix16 = [](double d) { return fix16_from_dbl(d); };

// out[i] = op(a[i], b[i]) over the whole array per iteration; the items are the operations.
template <class T, class Convert, class Op>
void RunBinary(benchmark::State& state, const std::vector<double>& a, const std::vector<double>& b,
               Convert convert, Op op, bool countAlloc) {
  static Lanes<T> lanes;
  Fill(lanes.a(), a, convert);
  Fill(lanes.b(), b, convert);
  T* const x = lanes.a();
  T* const y = lanes.b();
  T* const out = lanes.out();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) out[i] = op(x[i], y[i]);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  if (countAlloc) state.counters["allocs"] = static_cast<double>(g_allocations.load() - before);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

template <class T, class Convert, class Op>
void RunUnary(benchmark::State& state, const std::vector<double>& a, Convert convert, Op op,
              bool countAlloc) {
  static Lanes<T> lanes;
  Fill(lanes.a(), a, convert);
  T* const x = lanes.a();
  T* const out = lanes.out();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) out[i] = op(x[i]);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  if (countAlloc) state.counters["allocs"] = static_cast<double>(g_allocations.load() - before);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

// Keeps v in a register as it is, without an instruction: the compiler can neither see through
// it nor regroup the steps of a chain around it (adds of integers it would otherwise sum in
// vector lanes, out of order).
template <class T>
inline void Opaque(T& v) {
  asm volatile("" : "+r"(v));
}

// A dependent chain: acc = op(acc, y[i]) over the array, from the same start value on every pass.
// Each step waits for the one before, so the time per step is the operation's latency: a loop
// that the front end feeds a little better or worse from where it lands in memory no longer
// decides the figure, and one more cycle in the operation shows as one more cycle per step.
// Eight steps per loop turn keep the loop's own instructions off the chain.
template <class T, class Convert, class Op>
void RunChain(benchmark::State& state, const std::vector<double>& b, double start, Convert convert, Op op,
              bool countAlloc) {
  static Lanes<T> lanes;
  Fill(lanes.b(), b, convert);
  const T* const y = lanes.b();
  const T first = convert(start);
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    T acc = first;
    for (size_t i = 0; i < kCount; i += 8) {
      acc = op(acc, y[i]);
      Opaque(acc);
      acc = op(acc, y[i + 1]);
      Opaque(acc);
      acc = op(acc, y[i + 2]);
      Opaque(acc);
      acc = op(acc, y[i + 3]);
      Opaque(acc);
      acc = op(acc, y[i + 4]);
      Opaque(acc);
      acc = op(acc, y[i + 5]);
      Opaque(acc);
      acc = op(acc, y[i + 6]);
      Opaque(acc);
      acc = op(acc, y[i + 7]);
      Opaque(acc);
    }
    benchmark::DoNotOptimize(acc);
  }
  if (countAlloc) state.counters["allocs"] = static_cast<double>(g_allocations.load() - before);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

// Sub-nanosecond loops on a shared machine: many interleaved repetitions, and the fastest of
// them for the ratios, which is the one least disturbed by other work. The ratios take the
// processor time: on a loaded machine the wall time also holds the time the program waited for a
// processor.
void Repeated(benchmark::internal::Benchmark* b) {
  b->MinTime(0.1)->Repetitions(15)->ReportAggregatesOnly(true)->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

#define BINARY(name, T, conv, list, expr, count)                                       \
  void name(benchmark::State& state) {                                                 \
    RunBinary<T>(                                                                      \
        state, Values().a, Values().list, conv, [](T x, T y) { return expr; }, count); \
  }                                                                                    \
  BENCHMARK(name)->Apply(Repeated);

BINARY(Add_Fix64, Fix64, ToFix64, b, x + y, true)
BINARY(Add_Int64, int64_t, ToRaw, b, x + y, false)
BINARY(Add_Fix16, fix16_t, ToFix16, b, fix16_add(x, y), false)
BINARY(Mul_Fix64, Fix64, ToFix64, b, x* y, true)
BINARY(Mul_Int64, int64_t, ToRaw, b, x* y, false)
// The raw formula that a fixed-point product stands for: the honest measure of hidden overhead.
BINARY(MulShift_Int64, int64_t, ToRaw, b, (x * y) >> 12, false)
BINARY(Mul_Fix16, fix16_t, ToFix16, b, fix16_mul(x, y), false)
BINARY(Div_Fix64, Fix64, ToFix64, b, x / y, true)
BINARY(Div_Int64, int64_t, ToRaw, b, x / y, false)
BINARY(Div_Fix16, fix16_t, ToFix16, b, fix16_div(x, y), false)
#undef BINARY

#define CHAIN(name, T, conv, list, start, expr, count)                            \
  void name(benchmark::State& state) {                                            \
    RunChain<T>(                                                                  \
        state, Values().list, start, conv, [](T x, T y) { return expr; }, count); \
  }                                                                               \
  BENCHMARK(name)->Apply(Repeated);

CHAIN(AddChain_Fix64, Fix64, ToFix64, b, 0.0, x + y, true)
CHAIN(AddChain_Int64, int64_t, ToRaw, b, 0.0, x + y, false)
CHAIN(AddChain_Fix16, fix16_t, ToFix16, b, 0.0, fix16_add(x, y), false)
CHAIN(MulChain_Fix64, Fix64, ToFix64, factor, 100.0, x* y, true)
CHAIN(MulChain_Int64, int64_t, ToRaw, factor, 100.0, (x * y) >> 12, false)
CHAIN(MulChain_Fix16, fix16_t, ToFix16, factor, 100.0, fix16_mul(x, y), false)
#undef CHAIN

void Sqrt_Fix64(benchmark::State& state) {
  RunUnary<Fix64>(
      state, Values().root, ToFix64, [](Fix64 x) { return Fix64::Sqrt(x); }, true);
}
void Sqrt_Fix16(benchmark::State& state) {
  RunUnary<fix16_t>(
      state, Values().root, ToFix16, [](fix16_t x) { return fix16_sqrt(x); }, false);
}
void Sin_Fix64(benchmark::State& state) {
  RunUnary<Fix64>(
      state, Values().angle, ToFix64, [](Fix64 x) { return Fix64::Sin(x); }, true);
}
void Sin_Fix16(benchmark::State& state) {
  RunUnary<fix16_t>(
      state, Values().angle, ToFix16, [](fix16_t x) { return fix16_sin(x); }, false);
}
BENCHMARK(Sqrt_Fix64)->Apply(Repeated);
BENCHMARK(Sqrt_Fix16)->Apply(Repeated);
BENCHMARK(Sin_Fix64)->Apply(Repeated);
BENCHMARK(Sin_Fix16)->Apply(Repeated);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min") continue;
      const std::string name = run.run_name.function_name;
      // The fastest repetition's processor time per iteration (in ns, the default unit) over the
      // array.
      nsPerOp_[name] = run.GetAdjustedCPUTime() / static_cast<double>(kCount);
      const auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end()) allocations_ += allocs->second.value;
    }
  }
  double Ns(const std::string& name) const {
    auto it = nsPerOp_.find(name);
    return it == nsPerOp_.end() ? 0 : it->second;
  }
  double Ratio(const std::string& ours, const std::string& anchor) const {
    return Ns(anchor) > 0 ? Ns(ours) / Ns(anchor) : 0;
  }
  double allocations_ = 0;

 private:
  std::map<std::string, double> nsPerOp_;
};

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nns per operation     Fix64    int64    Q16.16\n");
  for (const char* op : {"Add", "AddChain", "Mul", "MulShift", "MulChain", "Div", "Sqrt", "Sin"}) {
    const std::string o = op;
    std::printf("%-16s %9.3f %8.3f %9.3f\n", op, reporter.Ns(o + "_Fix64"), reporter.Ns(o + "_Int64"),
                reporter.Ns(o + "_Fix16"));
  }
  std::printf(
      "(MulShift: the raw (a * b) >> 12 that a Fix64 product stands for; *Chain: each result\n"
      " feeds the next operation, the int64 MulChain being (a * b) >> 12; 0: not measured)\n\n");
  std::printf("ratio: fix64 add vs int64 add = %.2f (goal <= 1.2)\n",
              reporter.Ratio("Add_Fix64", "Add_Int64"));
  std::printf("ratio: fix64 mul vs int64 (a * b) >> 12 = %.2f (goal <= 1.2)\n",
              reporter.Ratio("Mul_Fix64", "MulShift_Int64"));
  std::printf("ratio: fix64 add chain vs int64 add chain = %.2f (goal <= 1.05)\n",
              reporter.Ratio("AddChain_Fix64", "AddChain_Int64"));
  std::printf("ratio: fix64 mul chain vs int64 (a * b) >> 12 chain = %.2f (goal <= 1.05)\n",
              reporter.Ratio("MulChain_Fix64", "MulChain_Int64"));
  std::printf("ratio: fix64 heap allocations = %.0f (goal <= 0)\n", reporter.allocations_);
  return 0;
}

// RunMain's hand-off against the plainest queue that does the same work (a mutex and a vector of
// actions, swapped out and run once per frame), and a check that results posted from eight Java
// threads all reach the main thread in the next frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Package/BenchRatio.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/java/JavaError.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Jvm.h"
#include "sdkfacade/HandOff.h"
#include "sdkfacade/JavaCallbacks.h"
#include "sdkfacade/SdkFuc.h"

namespace {

// One iteration posts this many actions and then runs them in a single pass, so the fixed cost of
// a frame is spread over a million hand-offs.
constexpr int kHandOffs = 1000000;
long ran = 0;

void BM_RunMain(benchmark::State& state) {
  // The pump must be in place before the first Step, as that one call has to run everything the
  // loop posted.
  Sdk::HandOff::EnsurePump();
  for (auto _ : state) {
    for (int i = 0; i < kHandOffs; ++i) Sdk::SdkFuc::RunMain([] { ++ran; });
    engine::Engine::Step();
  }
  state.SetItemsProcessed(state.iterations() * kHandOffs);
}

struct PlainQueue {
  std::mutex mutex;
  std::vector<std::function<void()>> actions;
  void Post(std::function<void()> action) {
    std::lock_guard lock(mutex);
    actions.push_back(std::move(action));
  }
  void Run() {
    // Swapping under the lock and running outside it lets an action call Post without deadlocking;
    // what it posts waits for the next Run. The batch dies here with its storage, so the next one
    // grows its vector from nothing.
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex);
      batch.swap(actions);
    }
    for (auto& action : batch) action();
  }
};

void BM_PlainMutexVectorQueue(benchmark::State& state) {
  static PlainQueue queue;
  for (auto _ : state) {
    for (int i = 0; i < kHandOffs; ++i) queue.Post([] { ++ran; });
    queue.Run();
  }
  state.SetItemsProcessed(state.iterations() * kHandOffs);
}

void Repeated(benchmark::internal::Benchmark* b) {
  // Three iterations per repetition make 3,000,000 hand-offs; the seven repetitions supply the
  // median that main compares.
  b->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_RunMain)->Apply(Repeated);
BENCHMARK(BM_PlainMutexVectorQueue)->Apply(Repeated);

// Eight Java threads post 1000 results each through the SDK's callback; one frame delivers them.
int JavaThreadsCheck() {
  try {
    engine::java::JvmOptions options;
    options.classPath = engine::java::Jvm::DefaultClassPath();
    options.classPath.push_back(WRENFEL_BENCH_JAR);
    engine::java::Jvm::Start(options);
  } catch (const engine::java::JvmUnavailable& e) {
    std::printf("check: no JVM (%s)\n", e.what());
    return 0;
  }
  Sdk::HandOff::EnsurePump();
  long delivered = 0;
  // The outer lambda runs on the calling Java thread and only posts. The count changes inside Step
  // on the main thread, so a plain long is enough.
  Sdk::IJavaCallback<std::string> callback(
      [&](int, const std::string&) { Sdk::SdkFuc::RunMain([&] { ++delivered; }); });
  engine::java::JavaClass::Find("org.wrenfel.facadetest.Callers")
      .CallStatic("callFromThreads", callback.Proxy(), 8, 1000);
  const long before = delivered;
  engine::Engine::Step();
  std::printf("check: 8000 results posted from 8 Java threads, %ld before the frame, %ld after it\n", before,
              delivered);
  // Zero before the frame shows that no result ran inline on a Java thread; 8 * 1000 = 8000 after
  // it shows that one Step took them all.
  return before == 0 && delivered == 8000 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  engine::Console::SetEcho(false);
  const int javaThreads = JavaThreadsCheck();
  InitializeInterleaved(argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double speed = reporter.Speed("BM_RunMain", "BM_PlainMutexVectorQueue");
  std::printf("ratio: results from 8 Java threads delivered in the next frame = %d (goal >= 1)\n",
              javaThreads);
  // Speed is inverted into time per hand-off: a speed of 1.25 prints 0.80. Without a usable speed
  // the line prints 0.00.
  std::printf("ratio: RunMain time per hand-off vs a plain mutex-and-vector queue = %.2f (goal <= 1.2)\n",
              speed > 0 ? 1.0 / speed : 0.0);
  return 0;
}

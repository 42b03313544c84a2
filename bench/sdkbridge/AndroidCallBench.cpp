// One operation of the Android bridge, from the caller to the Java method's entry, against the
// same Java method called with raw JNI and ids looked up once: the bridge's own cost (set-up
// check, the ad manager handle, the interop's cached method choice and argument conversion) must
// stay within twice the bare call. The Java methods have empty bodies (jvm/).
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>

#include "bench/BenchSupport.h"
#include "bench/Package/BenchRatio.h"
#include "engine/core/Console.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Jvm.h"
#include "sdkbridge/FennickMobile.h"

namespace {

using engine::java::JavaClass;
using engine::java::JavaObject;
using engine::java::Jvm;

void BM_BridgeHasRewardedVideo(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FennickMobile::_HasRewardedVideo());
}

void BM_RawJniHasRewardedVideo(benchmark::State& state) {
  JNIEnv* env = Jvm::Env();
  JavaObject manager =
      JavaClass::Find("com.velmora.advert.VelmoraAdManager").CallStatic<JavaObject>("getInstance");
  jclass cls = env->GetObjectClass(manager.Raw());
  jmethodID method = env->GetMethodID(cls, "hasRewardedVideo", "()Z");
  env->DeleteLocalRef(cls);
  for (auto _ : state) benchmark::DoNotOptimize(env->CallBooleanMethod(manager.Raw(), method));
}

void BM_BridgeStartLevel(benchmark::State& state) {
  const std::string level = "level-12";
  for (auto _ : state) FennickMobile::_StartLevel(level);
}

void BM_RawJniStartLevel(benchmark::State& state) {
  JNIEnv* env = Jvm::Env();
  JavaClass stats = JavaClass::Find("com.velmora.statistics.StatisticsManager");
  jmethodID method = env->GetStaticMethodID(stats.Raw(), "startLevel", "(Ljava/lang/String;)V");
  const std::string level = "level-12";
  for (auto _ : state) {
    jstring text = env->NewStringUTF(level.c_str());
    env->CallStaticVoidMethod(stats.Raw(), method, text);
    env->DeleteLocalRef(text);
  }
}

void Repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kNanosecond)->Repetitions(9)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_BridgeHasRewardedVideo)->Apply(Repeated);
BENCHMARK(BM_RawJniHasRewardedVideo)->Apply(Repeated);
BENCHMARK(BM_BridgeStartLevel)->Apply(Repeated);
BENCHMARK(BM_RawJniStartLevel)->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
  engine::java::JvmOptions options;
  options.classPath = {WRENFEL_ENGINE_JAR, WRENFEL_BENCH_SDK_JAR};
  Jvm::Start(options);
  engine::Console::SetEcho(false);
  FennickMobile::_HasRewardedVideo();  // the set-up, outside the measured loops

  InitializeInterleaved(argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("ratio: bridge _HasRewardedVideo vs raw JNI call with cached ids = %.2f (goal <= 2)\n",
              1.0 / reporter.Speed("BM_BridgeHasRewardedVideo", "BM_RawJniHasRewardedVideo"));
  std::printf("ratio: bridge _StartLevel vs raw JNI call with cached ids = %.2f (goal <= 2)\n",
              1.0 / reporter.Speed("BM_BridgeStartLevel", "BM_RawJniStartLevel"));
  return 0;
}

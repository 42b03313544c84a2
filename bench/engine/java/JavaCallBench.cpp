// The Java interop against raw JNI in the same run: a by-name static call with two ints and an
// int result beside CallStaticIntMethod with a cached method id, and a text round trip
// (C++ text -> String -> C++ text) beside NewStringUTF/GetStringUTFChars. Then Java-to-engine
// messages: how many a Java thread sends per second, and in which frame they arrive.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/Package/BenchRatio.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Jvm.h"

namespace {
using engine::java::JavaClass;
using engine::java::Jvm;

JavaClass& Calls() {
  static JavaClass cls = JavaClass::Find("org.wrenfel.enginebench.Calls");
  return cls;
}

struct Raw {
  jclass cls;
  jmethodID sum, echo;
};
Raw& RawIds() {
  static Raw raw = [] {
    JNIEnv* env = Jvm::Env();
    jclass local = env->FindClass("org/wrenfel/enginebench/Calls");
    Raw r{static_cast<jclass>(env->NewGlobalRef(local)), nullptr, nullptr};
    env->DeleteLocalRef(local);
    r.sum = env->GetStaticMethodID(r.cls, "sum", "(II)I");
    r.echo = env->GetStaticMethodID(r.cls, "echo", "(Ljava/lang/String;)Ljava/lang/String;");
    return r;
  }();
  return raw;
}

void BM_RawIntCall(benchmark::State& state) {
  JNIEnv* env = Jvm::Env();
  Raw& r = RawIds();
  int a = 1;
  for (auto _ : state) {
    jint v = env->CallStaticIntMethod(r.cls, r.sum, a, 2);
    if (env->ExceptionCheck()) env->ExceptionClear();
    benchmark::DoNotOptimize(a = v & 0xFF);
  }
}

void BM_ByNameIntCall(benchmark::State& state) {
  JavaClass& cls = Calls();
  int a = 1;
  for (auto _ : state) benchmark::DoNotOptimize(a = cls.CallStatic<int>("sum", a, 2) & 0xFF);
}

const std::string kText = "a text of some forty characters, ascii..";

void BM_RawTextRoundTrip(benchmark::State& state) {
  JNIEnv* env = Jvm::Env();
  Raw& r = RawIds();
  for (auto _ : state) {
    jstring in = env->NewStringUTF(kText.c_str());
    auto out = static_cast<jstring>(env->CallStaticObjectMethod(r.cls, r.echo, in));
    const char* chars = env->GetStringUTFChars(out, nullptr);
    std::string text(chars, static_cast<std::size_t>(env->GetStringUTFLength(out)));
    env->ReleaseStringUTFChars(out, chars);
    env->DeleteLocalRef(out);
    env->DeleteLocalRef(in);
    benchmark::DoNotOptimize(text);
  }
}

void BM_ByNameTextRoundTrip(benchmark::State& state) {
  JavaClass& cls = Calls();
  for (auto _ : state) {
    std::string text = cls.CallStatic<std::string>("echo", kText);
    benchmark::DoNotOptimize(text);
  }
}

// Repetitions interleaved with the anchor's (see main); the ratios use each side's median.
void Repeated(benchmark::internal::Benchmark* b) { b->Repetitions(9)->ReportAggregatesOnly(true); }
BENCHMARK(BM_RawIntCall)->Apply(Repeated);
BENCHMARK(BM_ByNameIntCall)->Apply(Repeated);
BENCHMARK(BM_RawTextRoundTrip)->Apply(Repeated);
BENCHMARK(BM_ByNameTextRoundTrip)->Apply(Repeated);

// Our time over raw JNI's.
double TimeRatio(const MedianReporter& reporter, const char* ours, const char* anchor) {
  double speed = reporter.Speed(ours, anchor);
  return speed > 0 ? 1 / speed : 0;
}

struct Counter : engine::Component {
  std::size_t received = 0;
  std::uint64_t lastFrame = 0;
  std::uint64_t frame = 0;
  void OnCreated() override {
    ExposeMethod("OnMessage", [this](const std::string&) {
      ++received;
      lastFrame = frame;
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  engine::java::JvmOptions options;
  options.classPath = Jvm::DefaultClassPath();
  options.classPath.push_back(WRENFEL_BENCH_JAR);
  Jvm::Start(options);
  InitializeInterleaved(argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Messages: a Java thread sends them all, then the engine runs frames until they are in.
  constexpr int kMessages = 200000;
  auto* counter = engine::Object::Create("BenchReceiver")->AddComponent<Counter>();
  engine::Engine::Step();
  auto nanos = Calls().CallStatic<std::int64_t>("sendFromThread", "BenchReceiver", "OnMessage", kMessages);
  int frames = 0;
  while (counter->received < static_cast<std::size_t>(kMessages) && frames < 10) {
    counter->frame = ++frames;
    engine::Engine::Step();
  }
  std::printf("messages: %d sent by one Java thread at %.0f per second; all delivered: %s\n", kMessages,
              kMessages / (static_cast<double>(nanos) / 1e9),
              counter->received == static_cast<std::size_t>(kMessages) ? "yes" : "no");
  std::printf("ratio: by-name static int call vs raw JNI with a cached method id = %.2f (goal <= 1.5)\n",
              TimeRatio(reporter, "BM_ByNameIntCall", "BM_RawIntCall"));
  std::printf("ratio: by-name text round trip vs raw JNI = %.2f (goal <= 1.2)\n",
              TimeRatio(reporter, "BM_ByNameTextRoundTrip", "BM_RawTextRoundTrip"));
  std::printf("ratio: frame in which Java messages arrive, counted from the next = %d (goal <= 1)\n",
              static_cast<int>(counter->lastFrame));
  benchmark::Shutdown();
  return 0;
}

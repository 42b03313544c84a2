// Starting the JVM (libjvm loaded at run time), attaching threads, binding the reflection
// handles and registering the engine's native methods.
#include "engine/java/Jvm.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "engine/java/JavaError.h"
#include "engine/java/JavaPaths.h"
#include "engine/java/JniSupport.h"

namespace engine::java {
namespace detail {
void RegisterNatives(JNIEnv* env);
}

namespace {
using CreateJavaVm = jint (*)(JavaVM**, void**, void*);

std::atomic<JavaVM*> g_vm{nullptr};
std::mutex g_startMutex;
bool g_startAttempted = false;

// The calling thread's environment once known; trivially destructible, so it can be read at any
// time, also while the process exits.
thread_local JNIEnv* t_env = nullptr;

// Detaches, when the thread ends, a thread that this layer attached.
struct Detacher {
  ~Detacher() {
    t_env = nullptr;
    if (JavaVM* vm = g_vm.load()) vm->DetachCurrentThread();
  }
};

std::string Join(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}
}  // namespace

std::string Jvm::DefaultLibrary() {
  if (const char* env = std::getenv("WRENFEL_JVM_LIBRARY"); env && *env) return env;
  return kBuildJvmLibrary;
}

std::vector<std::string> Jvm::DefaultClassPath() { return {kEngineJar, kStandInJar}; }

bool Jvm::IsRunning() { return g_vm.load() != nullptr; }

void Jvm::Start(const JvmOptions& options) {
  std::lock_guard lock(g_startMutex);
  if (g_vm.load()) throw JvmUnavailable("a Java VM already runs in this process");
  if (g_startAttempted) throw JvmUnavailable("the Java VM failed to start earlier in this process");

  std::string library = options.library.empty() ? DefaultLibrary() : options.library;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    const char* why = dlerror();
    throw JvmUnavailable("no Java VM: cannot load " + library + ": " + (why ? why : "unknown error"));
  }
  auto create = reinterpret_cast<CreateJavaVm>(dlsym(handle, "JNI_CreateJavaVM"));
  if (!create) throw JvmUnavailable("no Java VM: " + library + " has no JNI_CreateJavaVM");

  std::vector<std::string> words;
  words.push_back("-Djava.class.path=" +
                  Join(options.classPath.empty() ? DefaultClassPath() : options.classPath, ':'));
  for (const auto& option : options.options) words.push_back(option);
  if (const char* extra = std::getenv("WRENFEL_JVM_OPTIONS")) {
    std::istringstream in(extra);
    for (std::string word; in >> word;) words.push_back(word);
  }
  std::vector<JavaVMOption> vmOptions(words.size());
  for (std::size_t i = 0; i < words.size(); ++i)
    vmOptions[i].optionString = const_cast<char*>(words[i].c_str());
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_10;
  args.nOptions = static_cast<jint>(vmOptions.size());
  args.options = vmOptions.data();
  args.ignoreUnrecognized = JNI_FALSE;

  g_startAttempted = true;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  jint rc = create(&vm, reinterpret_cast<void**>(&env), &args);
  if (rc != JNI_OK) throw JvmUnavailable("the Java VM did not start (JNI error " + std::to_string(rc) + ")");
  g_vm.store(vm);
  t_env = env;  // the starting thread stays attached; it is not detached by us
  try {
    detail::BindReflection(env);
    detail::RegisterNatives(env);
  } catch (const std::exception& e) {
    throw JvmUnavailable(std::string("the Java VM started without the engine's classes: ") + e.what());
  }
}

JNIEnv* Jvm::Env() {
  if (t_env) return t_env;
  JavaVM* vm = g_vm.load();
  if (!vm) throw JvmUnavailable("the Java VM is not started");
  JNIEnv* env = nullptr;
  jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_10);
  if (rc == JNI_OK) {
    // A Java thread calling into native code: Java owns its attachment.
    t_env = env;
    return env;
  }
  JavaVMAttachArgs attach{JNI_VERSION_10, const_cast<char*>("wrenfel-native"), nullptr};
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &attach) != JNI_OK)
    throw JvmUnavailable("cannot attach this thread to the Java VM");
  thread_local Detacher detacher;
  t_env = env;
  return env;
}

}  // namespace engine::java

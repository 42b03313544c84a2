#pragma once
// The process's Java VM. Start it once per process (the player and the tests do) before any other
// Java call; a JVM cannot be started a second time in one process. libjvm is loaded at run time,
// so a binary without a usable JVM still starts and gets JvmUnavailable from Start.
//
// Threading rule: any thread may call into Java. A thread that is not yet attached is attached
// on its first call and detached when it ends; threads that Java made are used as they are.
#include <jni.h>

#include <string>
#include <vector>

namespace engine::java {

struct JvmOptions {
  // Jars and folders of the class path; empty: DefaultClassPath().
  std::vector<std::string> classPath;
  // Further JVM options ("-Xcheck:jni", "-Dwrenfel.settings=/path/settings.properties" ...). The
  // words of the environment variable WRENFEL_JVM_OPTIONS (split at blanks) are added after them.
  std::vector<std::string> options;
  // Path of libjvm; empty: DefaultLibrary().
  std::string library;
};

class Jvm {
 public:
  // Starts the JVM. Throws JvmUnavailable when libjvm cannot be loaded or the JVM does not start,
  // and when a JVM already runs in this process. The thread that starts it stays attached.
  static void Start(const JvmOptions& options = {});
  static bool IsRunning();

  // The calling thread's JNI environment, attaching the thread when needed. Throws
  // JvmUnavailable before Start.
  static JNIEnv* Env();

  // The environment variable WRENFEL_JVM_LIBRARY when set, else the libjvm the build found.
  static std::string DefaultLibrary();
  // The project's jars: the engine's Java side and the SDK stand-ins.
  static std::vector<std::string> DefaultClassPath();
};

}  // namespace engine::java

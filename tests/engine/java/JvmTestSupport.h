#pragma once
// Starts the test process's JVM once, with the project's jars and the tests' own jar on the class
// path. Every test that touches Java derives its fixture from JavaTest.
#include <gtest/gtest.h>

#include <mutex>

#include "engine/core/TestSupport.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Jvm.h"

namespace engine::java::testing {

inline void EnsureTestJvm() {
  static std::once_flag once;
  std::call_once(once, [] {
    JvmOptions options;
    options.classPath = Jvm::DefaultClassPath();
    options.classPath.push_back(WRENFEL_TEST_JAR);
    Jvm::Start(options);
  });
}

class JavaTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EnsureTestJvm();
  }
};

// With the test jar's class of overloaded methods and fields at hand.
class OverloadsTest : public JavaTest {
 protected:
  void SetUp() override {
    JavaTest::SetUp();
    overloads = JavaClass::Find("org.wrenfel.enginetest.Overloads");
  }
  JavaClass overloads;
};

}  // namespace engine::java::testing

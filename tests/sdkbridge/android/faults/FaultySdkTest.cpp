// The Android bridge on an SDK that fails: a Java exception, a missing method and a missing class
// each reach the caller of the operation, and the steps after the failing call do not run.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>

#include "engine/core/Console.h"
#include "engine/core/TestSupport.h"
#include "engine/java/JavaError.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Jvm.h"
#include "sdkbridge/FennickMobile.h"
#include "sdkbridge/FennickMobileUtils.h"
#include "tests/sdkbridge/BridgeTestSupport.h"

namespace {

using engine::java::JavaClass;
using engine::java::JavaException;

class FaultySdkTest : public bridgetest::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    static std::once_flag once;
    std::call_once(once, [] {
      engine::java::JvmOptions options;
      options.classPath = {WRENFEL_ENGINE_JAR, WRENFEL_SDKFAULTS_JAR};
      engine::java::Jvm::Start(options);
    });
    record = JavaClass::Find("org.wrenfel.sdkfaults.Record");
    record.CallStatic("clear");
    bridgetest::DebugSwitch::Set(true);
  }

  std::string JavaCalls() { return record.CallStatic<std::string>("calls"); }

  // The Java class of the failure that the operation raised, or "" when it raised none.
  template <class F>
  static std::string JavaFailureOf(F operation) {
    try {
      operation();
    } catch (const JavaException& e) {
      return e.JavaClassName();
    }
    return "";
  }

  JavaClass record;
};

TEST_F(FaultySdkTest, AJavaExceptionReachesTheCallerAndTheLineAfterTheCallIsNotWritten) {
  EXPECT_EQ(JavaFailureOf([] { FennickMobile::_LoadInterstitialAd(); }), "java.lang.IllegalStateException");
  EXPECT_EQ(JavaFailureOf([] { FennickMobile::_Pay(9.99, 2, 100); }), "java.lang.IllegalArgumentException");
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
  // The thread goes on calling Java.
  FennickMobile::_StartLevel("L1");
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"Fennick->_StartLevel"});
  EXPECT_EQ(JavaCalls(), "loadInterstitialAd,pay,startLevel");
}

TEST_F(FaultySdkTest, AFailingStartUpStepEndsInitializeSdkBeforeTheNextStep) {
  std::ofstream(ResourcesFolder() / "AdManagerSettings.json")
      << R"({"AndroidGameId":"g","AndroidGameSecret":"s"})";
  EXPECT_EQ(JavaFailureOf([] { FennickMobile::InitializeSdk(); }), "java.lang.IllegalStateException");
  EXPECT_EQ(JavaCalls(), "setRepeatTime,initApi");
}

TEST_F(FaultySdkTest, AFailingDebugSwitchKeepsTheOldDebugFlag) {
  bridgetest::DebugSwitch::Set(false);
  EXPECT_EQ(JavaFailureOf([] { FennickMobile::withLogDebug(true); }),
            "java.lang.UnsupportedOperationException");
  FennickMobile::_StartLevel("L1");
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

TEST_F(FaultySdkTest, AMissingMethodOrClassReachesTheCaller) {
  EXPECT_EQ(JavaFailureOf([] { FennickMobile::_ShowInterstitialAd(); }), "java.lang.NoSuchMethodError");
  EXPECT_EQ(JavaFailureOf([] { FennickMobile::_LoginUseGoogle(); }), "java.lang.NoClassDefFoundError");
  EXPECT_EQ(JavaFailureOf([] { FennickMobile::launchReview(); }), "java.lang.NoClassDefFoundError");
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
  // The utilities' class handle is missing: each operation tries to bind it again and fails.
  EXPECT_EQ(JavaFailureOf([] { FennickMobileUtils::_GetModel(); }), "java.lang.NoClassDefFoundError");
  EXPECT_EQ(JavaFailureOf([] { FennickMobileUtils::_HasNotchScreen(); }), "java.lang.NoClassDefFoundError");
}

}  // namespace

// Calls by name on a real JVM: overload choice, boxing, results, texts, fields, failures,
// threads and local references.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/java/JavaError.h"
#include "engine/java/JavaObject.h"
#include "engine/java/JavaValue.h"
#include "engine/java/Jvm.h"
#include "tests/engine/java/JvmTestSupport.h"

namespace {
using engine::java::JavaClass;
using engine::java::JavaException;
using engine::java::JavaObject;
using engine::java::Jvm;

// Calls a Java test class by name on a real JVM and checks that the results match Java's own
// rules. The overloads handle stands for that class: the C++ argument types choose the method, and
// the template type says how the result is read. A Java exception or a failed lookup arrives as a
// JavaException carrying the Java class name and message. The start test does without the fixture,
// because it needs a process in which no JVM runs yet.
class InteropTest : public engine::java::testing::OverloadsTest {};

TEST(JvmStartTest, WithoutAUsableJvmTheErrorIsClearAndNothingCrashes) {
  // The checks below make sense only without a JVM, so the test steps aside when one was started
  // earlier in this process.
  if (Jvm::IsRunning()) GTEST_SKIP() << "a JVM already runs in this process";
  // Env does not start a JVM on demand; without a prior Start it throws.
  EXPECT_THROW(Jvm::Env(), engine::java::JvmUnavailable);
  engine::java::JvmOptions options;
  options.library = "/nonexistent/libjvm.so";
  try {
    Jvm::Start(options);
    FAIL() << "started without a JVM";
  } catch (const engine::java::JvmUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("cannot load /nonexistent/libjvm.so"), std::string::npos)
        << e.what();
  }
  // A failed start must not leave the process marked as running.
  EXPECT_FALSE(Jvm::IsRunning());
}

TEST_F(InteropTest, OverloadsAreChosenAsJavaWouldChooseThem) {
  JavaObject list = overloads.CallStatic<JavaObject>("list");
  // A Java Integer held as an object, so that unbox receives a real box and not a C++ int. The 7
  // inside comes back as 8, which shows that the value itself got through.
  JavaObject boxedSeven = overloads.CallStatic<JavaObject>("boxedSeven");
  struct Case {
    const char* what;
    std::function<std::string()> call;
    const char* expected;
  };
  // The rows follow the phases of Java's overload choice: exact, subtype and widening matches
  // first, boxing only when those find nothing. So mix called with 5 takes long even though a box
  // would fit, and an untyped null takes String because it is more specific than Object. The C++
  // type decides, not the value: 5 is an int, while std::int64_t{5} is a long.
  const Case cases[] = {
      {"int", [&] { return overloads.CallStatic<std::string>("which", 5); }, "int"},
      {"long", [&] { return overloads.CallStatic<std::string>("which", std::int64_t{5}); }, "long"},
      {"double", [&] { return overloads.CallStatic<std::string>("which", 2.5); }, "double"},
      {"boolean", [&] { return overloads.CallStatic<std::string>("which", true); }, "boolean"},
      {"text", [&] { return overloads.CallStatic<std::string>("which", "x"); }, "String"},
      {"null text", [&] { return overloads.CallStatic<std::string>("which", std::nullopt); }, "String"},
      {"untyped null: the most specific", [&] { return overloads.CallStatic<std::string>("which", nullptr); },
       "String"},
      {"object", [&] { return overloads.CallStatic<std::string>("which", list); }, "Object"},
      {"int widens to long before double", [&] { return overloads.CallStatic<std::string>("widen", 5); },
       "long"},
      {"double stays double", [&] { return overloads.CallStatic<std::string>("widen", 2.5); }, "double"},
      {"boxing: the most specific box", [&] { return overloads.CallStatic<std::string>("boxed", 5); },
       "Integer"},
      {"widening beats boxing", [&] { return overloads.CallStatic<std::string>("mix", 5); }, "long"},
      {"boxed to Object", [&] { return overloads.CallStatic<std::string>("onlyObject", 7); }, "Integer:7"},
      {"long boxed", [&] { return overloads.CallStatic<std::string>("onlyObject", std::int64_t{1} << 40); },
       "Long:1099511627776"},
      {"bool boxed", [&] { return overloads.CallStatic<std::string>("onlyObject", false); }, "Boolean:false"},
      {"unboxing", [&] { return std::to_string(overloads.CallStatic<int>("unbox", boxedSeven)); }, "8"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // Repeated calls take the cached choice and still agree.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(overloads.CallStatic<std::string>("which", 5), "int");
  // Same name and same number, but another type: the choice cached for int must not be used here,
  // so the cache has to tell argument types apart.
  EXPECT_EQ(overloads.CallStatic<std::string>("which", std::int64_t{5}), "long");
}

TEST_F(InteropTest, ResultsComeBackTypedAndWidenOnlyWhereJavaWould) {
  EXPECT_EQ(overloads.CallStatic<int>("sum", 2, 40), 42);
  // The argument comes back doubled, from 2 to the 40th to 2 to the 41st. Both lie beyond 32 bits,
  // so a cut to int on the way in or out would show.
  EXPECT_EQ(overloads.CallStatic<std::int64_t>("big", std::int64_t{1} << 40), std::int64_t{1} << 41);
  EXPECT_EQ(overloads.CallStatic<std::int64_t>("sum", 2, 3), 5);  // int result read as long
  EXPECT_DOUBLE_EQ(overloads.CallStatic<double>("half", 5), 2.5);
  EXPECT_FALSE(overloads.CallStatic<bool>("not", true));
  EXPECT_EQ(overloads.CallStatic<int>("boxedSeven"), 7);  // an Integer result unboxes
  // Read as an object or a JavaValue, a null result is a handle that reports IsNull, not a
  // failure.
  EXPECT_TRUE(overloads.CallStatic<JavaObject>("nothing").IsNull());
  EXPECT_TRUE(overloads.CallStatic<engine::java::JavaValue>("nothing").IsNull());
  EXPECT_EQ(overloads.CallStatic<JavaObject>("list").Call<int>("size"), 2);
  overloads.CallStatic("sum", 1, 2);  // a result may be ignored

  JavaObject instance = overloads.New();
  EXPECT_EQ(instance.Call<int>("add", 1, 2), 6);
  EXPECT_EQ(instance.Call<std::string>("concat", "a", "b"), "a|b");

  // The declared type counts, not the size of the value: 1 doubled is 2 and would fit an int, yet
  // the read throws. The next two show that an int is not turned into a bool or a text either.
  EXPECT_THROW(overloads.CallStatic<int>("big", std::int64_t{1}), JavaException);  // long is no int
  EXPECT_THROW(overloads.CallStatic<bool>("sum", 1, 2), JavaException);
  EXPECT_THROW(overloads.CallStatic<std::string>("sum", 1, 2), JavaException);
}

TEST_F(InteropTest, TextsKeepNullEmptyAndEveryCharacterBothWays) {
  // Reading into std::optional keeps null and empty apart: null gives nullopt, while an empty text
  // gives an optional that holds one.
  EXPECT_EQ(overloads.CallStatic<std::optional<std::string>>("echo", std::nullopt), std::nullopt);
  // The -1 shows that nullopt arrives in Java as null; an empty text would have length 0.
  EXPECT_EQ(overloads.CallStatic<int>("length", std::nullopt), -1);
  EXPECT_EQ(overloads.CallStatic<std::optional<std::string>>("echo", ""), std::optional<std::string>(""));
  EXPECT_EQ(overloads.CallStatic<std::string>("echo", std::nullopt), "");  // plain text reads null as ""

  // Holds characters of four, two and three UTF-8 bytes, then a zero byte and plain letters. JNI's
  // modified UTF-8 writes the four-byte character and the zero differently from standard UTF-8, so
  // plain bytes handed to its text calls would not survive. The zero is added separately, because
  // a string built from a literal stops at the first one.
  const std::string mixed =
      std::string("\xF0\x9F\x98\x80 \xC3\xA9\xE4\xB8\xAD") + std::string(1, '\0') + "end";
  EXPECT_EQ(overloads.CallStatic<std::string>("emoji"), mixed);
  EXPECT_EQ(overloads.CallStatic<std::string>("echo", mixed), mixed);
  EXPECT_EQ(overloads.CallStatic<int>("length", mixed), 9);  // UTF-16 units: a pair, then 7
  // The view begins inside a longer text, so the conversion has to go by the view's own start and
  // length.
  EXPECT_EQ(overloads.CallStatic<std::string>("echo", std::string_view("abc").substr(1)), "bc");
}

TEST_F(InteropTest, StaticAndInstanceFieldsAreRead) {
  EXPECT_EQ(overloads.StaticField<int>("LIMIT"), 42);
  EXPECT_EQ(overloads.StaticField<std::string>("label"), "static label");
  EXPECT_EQ(overloads.StaticField<std::optional<std::string>>("nullLabel"), std::nullopt);
  EXPECT_EQ(overloads.StaticField<std::int64_t>("bigValue"), std::int64_t{1} << 40);
  JavaObject instance = overloads.New();
  EXPECT_EQ(instance.Field<int>("count"), 3);
  EXPECT_EQ(instance.Field<std::string>("name"), "instance");
  EXPECT_TRUE(instance.Field<bool>("flag"));

  // The names exist, but on the other side. Java source would allow a static field to be read
  // through an instance; here the two kinds are kept strictly apart.
  EXPECT_THROW(overloads.StaticField<int>("count"), JavaException);  // an instance field
  EXPECT_THROW(instance.Field<int>("LIMIT"), JavaException);         // a static field
}

TEST_F(InteropTest, EveryKindOfFailureReachesTheCallerNamingTheJavaClass) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* javaClass;
    const char* message;
  };
  // The first rows pass on what Java code threw. The lookup rows never reach a method: they borrow
  // the names of Java's own linkage errors and list the argument types as Java sees them, so two
  // C++ texts read as sum(String, String). The ambiguous row has several matches for two ints,
  // with none more specific than the others.
  const Case cases[] = {
      {"runtime exception", [&] { overloads.CallStatic("fail", "boom"); }, "java.lang.IllegalStateException",
       "boom"},
      {"checked exception", [&] { overloads.CallStatic("failChecked"); }, "java.io.IOException", "disk gone"},
      {"no message", [&] { overloads.CallStatic<int>("failWithoutMessage"); },
       "java.lang.NullPointerException", ""},
      {"missing class", [] { JavaClass::Find("com.example.Missing"); }, "java.lang.NoClassDefFoundError",
       "com.example.Missing"},
      {"missing method", [&] { overloads.CallStatic("noSuchMethod"); }, "java.lang.NoSuchMethodError",
       "no applicable method static noSuchMethod() in org.wrenfel.enginetest.Overloads"},
      {"wrong argument types", [&] { overloads.CallStatic<int>("sum", "a", "b"); },
       "java.lang.NoSuchMethodError",
       "no applicable method static sum(String, String) in org.wrenfel.enginetest.Overloads"},
      {"instance method called statically", [&] { overloads.CallStatic<int>("add", 1, 2); },
       "java.lang.NoSuchMethodError",
       "no applicable method static add(int, int) in org.wrenfel.enginetest.Overloads"},
      {"ambiguous", [&] { overloads.CallStatic<std::string>("amb", 1, 1); }, "java.lang.NoSuchMethodError",
       "ambiguous call static amb(int, int) in org.wrenfel.enginetest.Overloads"},
      {"missing field", [&] { overloads.StaticField<int>("nope"); }, "java.lang.NoSuchFieldError",
       "no public field nope in org.wrenfel.enginetest.Overloads"},
      {"no constructor without arguments", [] { JavaClass::Find("java.lang.Integer").New(); },
       "java.lang.NoSuchMethodError", "no constructor without arguments in java.lang.Integer"},
      {"call on null", [] { JavaObject().Call("toString"); }, "java.lang.NullPointerException",
       "a call on a null Java object"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Reached only if the call returned normally. Unlike FAIL, it does not leave the test, so
      // the remaining rows still run.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const JavaException& e) {
      EXPECT_EQ(e.JavaClassName(), c.javaClass) << c.what;
      EXPECT_EQ(e.JavaMessage(), c.message) << c.what;
    }
  }
  // After a failure the thread goes on calling Java normally.
  EXPECT_EQ(overloads.CallStatic<int>("sum", 1, 1), 2);
}

TEST_F(InteropTest, AMillionCallsLeaveTheLocalReferenceTableAsItWas) {
  JNIEnv* env = Jvm::Env();
  // Made before the frame is pushed, so the handle does not depend on a frame that is popped at
  // the end.
  JavaObject list = overloads.CallStatic<JavaObject>("list");
  // A fresh reference after the calls must land beside the one made before them: a leak of one
  // reference per call would have grown the table by a million slots, megabytes away.
  ASSERT_EQ(env->PushLocalFrame(16), 0);
  jobject before = env->NewLocalRef(list.Raw());
  // Four calls a turn for 250000 turns make the million. They cover a text argument and result, an
  // object result, a boxed int and a call on an instance, each of which needs Java references on
  // the way.
  for (int i = 0; i < 250000; ++i) {
    overloads.CallStatic<std::string>("echo", "text");
    overloads.CallStatic<JavaObject>("list");
    overloads.CallStatic<std::string>("onlyObject", i);
    list.Call<int>("size");
  }
  jobject after = env->NewLocalRef(list.Raw());
  // This compares the addresses of the two reference slots, which leans on how the JVM lays out
  // its table and is nothing JNI promises. With slots of 8 bytes, the 4096 allowed are 512 slots,
  // against about 8 million bytes for one leaked reference per call.
  std::intptr_t distance = reinterpret_cast<std::intptr_t>(after) - reinterpret_cast<std::intptr_t>(before);
  EXPECT_LE(std::abs(distance), 4096) << "local references piled up during the calls";
  // Frees before and after together; they are raw JNI references that no C++ object owns.
  env->PopLocalFrame(nullptr);
}

TEST_F(InteropTest, NativeThreadsAreAttachedForTheirCallsAndDetachedWhenTheyEnd) {
  // The threads only count mismatches, and the main thread judges the total after the joins. Eight
  // of them raise it, hence the atomic.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // All eight threads call through the one shared overloads handle, so its method lookup has
      // to bear use from several threads at once. The expected sum depends on both t and i, so a
      // result mixed up between threads would usually differ.
      for (int i = 0; i < 500; ++i)
        if (overloads.CallStatic<int>("sum", t, i) != t + i) ++wrong;
      // Goes out of scope when the lambda returns, before the thread itself ends, so its release
      // comes ahead of the detach.
      JavaObject kept = overloads.CallStatic<JavaObject>("list");  // released on this thread
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // Asked right after the joins, so a thread's detach must be complete by the time it has ended.
  EXPECT_EQ(overloads.CallStatic<int>("threadsNamed", "wrenfel-native"), 0);

  // An object made on one thread is released on another.
  JavaObject moved;
  // A JNI local reference is valid only on the thread that made it, so the handle has to hold one
  // that outlives the maker, as a global reference does.
  std::thread maker([&] { moved = overloads.CallStatic<JavaObject>("list"); });
  maker.join();
  EXPECT_EQ(moved.Call<int>("size"), 2);
}

}  // namespace

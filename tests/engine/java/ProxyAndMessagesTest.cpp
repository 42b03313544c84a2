// Java interfaces implemented in C++, and engine messages sent from Java threads.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/MessageQueue.h"
#include "engine/core/Object.h"
#include "engine/java/JavaError.h"
#include "engine/java/JavaObject.h"
#include "engine/java/JavaProxy.h"
#include "tests/engine/java/JvmTestSupport.h"

namespace {
using engine::java::JavaClass;
using engine::java::JavaObject;
using engine::java::JavaProxy;
using engine::java::JavaValue;

// Hands C++ handlers to Java as implementations of its interfaces, and sends text messages from
// Java to engine objects by name. The proxy tests look at both ends of a call: the arguments and
// thread the handler sees, and what Java gets when it returns, throws or answers nothing. The
// message tests follow the queue, where a send from Java only adds an entry and Engine::Step
// delivers it on the thread that steps. The fixtures set up in layers, so the JVM runs before a
// Java class is looked up.
class ProxyTest : public engine::java::testing::OverloadsTest {};

TEST_F(ProxyTest, AProxyIsCalledFromManyJavaThreadsAtOnce) {
  std::atomic<int> calls{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<std::string> bad;
  JavaObject proxy =
      JavaProxy::Create({"org.wrenfel.enginetest.Overloads$Callback"},
                        [&](const std::string& method, const std::vector<JavaValue>& args) {
                          ++calls;
                          // The set and the vector need the lock because several Java threads can
                          // be in the handler at once; calls is atomic and is counted before it.
                          std::lock_guard lock(mutex);
                          threads.insert(std::this_thread::get_id());
                          int code = args.at(0).AsInt();
                          std::string text = *args.at(1).AsText();
                          // The text must belong to the same call as the code: with code 3 it has
                          // to begin with "t3-", so arguments mixed up between concurrent calls
                          // end up in bad.
                          if (method != "onValue" || text.rfind("t" + std::to_string(code) + "-", 0) != 0)
                            bad.push_back(text);
                          return JavaValue(JavaValue::Storage{code + 1});
                        });
  const int kThreads = 8, kCalls = 2000;
  auto total = overloads.CallStatic<std::int64_t>("callFromThreads", proxy, kThreads, kCalls);
  std::int64_t expected = 0;
  // The handler answers code + 1, so with codes 0 to 7 the answers are 1 to 8, which add up to 36;
  // times 2000 calls each that makes 72000. A lost or altered answer changes the sum.
  for (int t = 0; t < kThreads; ++t) expected += std::int64_t{t + 1} * kCalls;
  EXPECT_EQ(total, expected);
  EXPECT_EQ(calls.load(), kThreads * kCalls);
  EXPECT_EQ(threads.size(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_TRUE(bad.empty()) << bad.front();
}

TEST_F(ProxyTest, HandlerFailuresNullTextsAndMissingResultsReachJavaSoundly) {
  // Starts with a text so that the null expected below proves the handler ran and assigned it.
  std::optional<std::string> seen = "unset";
  JavaObject quiet = JavaProxy::Create({"org.wrenfel.enginetest.Overloads$Callback"},
                                       [&](const std::string&, const std::vector<JavaValue>& args) {
                                         seen = args.at(1).AsText();
                                         return JavaValue::Void();  // an int method answered with nothing
                                       });
  EXPECT_EQ(overloads.CallStatic<std::string>("callCatching", quiet), "returned 0");
  EXPECT_EQ(seen, std::nullopt);  // Java's null text arrives as null

  JavaObject failing = JavaProxy::Create({"org.wrenfel.enginetest.Overloads$Callback"},
                                         [](const std::string&, const std::vector<JavaValue>&) -> JavaValue {
                                           // The what() text must cross into Java as the message
                                           // of a RuntimeException that Java code can catch.
                                           throw std::runtime_error("handler refused");
                                         });
  EXPECT_EQ(overloads.CallStatic<std::string>("callCatching", failing),
            "java.lang.RuntimeException: handler refused");
  // Object's own methods are answered by the proxy itself.
  EXPECT_NE(failing.ToString().find("NativeProxy@"), std::string::npos);

  // An unknown interface fails when the proxy is created, not at its first call, so the empty
  // handler is never needed.
  EXPECT_THROW(JavaProxy::Create({"com.example.NoSuchInterface"}, {}), engine::java::JavaException);
}

struct Receiver : engine::Component {
  std::vector<std::string> got;
  std::vector<std::uint64_t> frames;
  std::thread::id thread;
  void OnCreated() override {
    // Java reaches the handler by the name given here, not by the C++ member. It notes the thread
    // so that a test can tell where delivery took place.
    ExposeMethod("OnText", [this](const std::string& text) {
      got.push_back(text);
      thread = std::this_thread::get_id();
    });
  }
};

class MessagesTest : public ProxyTest {
 protected:
  void SetUp() override {
    ProxyTest::SetUp();
    sender = JavaClass::Find("org.wrenfel.enginetest.MessageSender");
  }
  JavaClass sender;
};

TEST_F(MessagesTest, MessagesFromAJavaThreadArriveInOrderOnTheMainThreadAtTheNextFrame) {
  auto* receiver = engine::Object::Create("Receiver")->AddComponent<Receiver>();
  sender.CallStatic("sendFromThread", "Receiver", "OnText", 300);
  EXPECT_TRUE(receiver->got.empty());
  // All 300 messages are queued and none is delivered, although the sending call has returned:
  // only a step of the engine hands them over.
  EXPECT_EQ(engine::MessageQueue::Pending(), 300u);
  engine::Engine::Step();
  // Has to stop the test on a wrong size, as the loop below indexes 300 entries.
  ASSERT_EQ(receiver->got.size(), 300u);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(receiver->got[i], std::to_string(i));
  EXPECT_EQ(receiver->thread, std::this_thread::get_id());

  sender.CallStatic("send", "Receiver", "OnText", std::nullopt);  // a null text arrives empty
  engine::Engine::Step();
  EXPECT_EQ(receiver->got.back(), "");
}

TEST_F(MessagesTest, AMessageToAnObjectThatDoesNotExistWritesOneLineAndNothingElse) {
  auto* receiver = engine::Object::Create("Receiver")->AddComponent<Receiver>();
  engine::testing::ConsoleCapture console;
  sender.CallStatic("send", "Nobody", "OnText", "lost");
  engine::Engine::Step();
  auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].message.find("\"Nobody\""), std::string::npos) << lines[0].message;
  EXPECT_TRUE(receiver->got.empty());
  try {
    // Unlike an unknown name, which is noticed at delivery, a null name is refused in the sending
    // call itself and comes back to C++ as an exception.
    sender.CallStatic("send", std::nullopt, "OnText", "x");
    ADD_FAILURE() << "a message without an object name was taken";
  } catch (const engine::java::JavaException& e) {
    EXPECT_EQ(e.JavaClassName(), "java.lang.IllegalArgumentException");
  }
}

}  // namespace

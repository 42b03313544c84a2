// Text messages to named objects, posted from other threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/MessageQueue.h"
#include "engine/core/TestSupport.h"

namespace {

// Keeps the texts it receives and the thread it was called on, and can be told to throw.
struct Receiver : engine::Component {
  std::vector<std::string> got;
  std::thread::id thread;
  bool fail = false;
  void OnCreated() override {
    ExposeMethod("OnReply", [this](const std::string& text) {
      got.push_back(text);
      thread = std::this_thread::get_id();
      // Thrown after the text is stored, so got shows the message arrived even when the call
      // fails.
      if (fail) throw std::runtime_error("receiver failed");
    });
  }
};

class MessageQueueTest : public engine::testing::EngineTest {};

// Four threads post 50 messages each, and a single Step on the test's thread must deliver all 200.
TEST_F(MessageQueueTest, MessagesFromOtherThreadsArriveInOrderOnTheMainThreadAtTheNextFrame) {
  auto* receiver = engine::Object::Create("Bridge")->AddComponent<Receiver>();
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t)
    posters.emplace_back([t] {
      for (int i = 0; i < 50; ++i)
        engine::MessageQueue::Post("Bridge", "OnReply", std::to_string(t * 1000 + i));
    });
  // Joining first makes sure that every message is queued before the frame that is to deliver
  // them.
  for (auto& p : posters) p.join();
  EXPECT_TRUE(receiver->got.empty());  // nothing is delivered outside the frame loop

  engine::Engine::Step();
  ASSERT_EQ(receiver->got.size(), 200u);
  EXPECT_EQ(receiver->thread, std::this_thread::get_id());
  // Each thread's messages keep their order.
  std::vector<int> last(4, -1);
  // A text holds the thread and the message number: 2017 is message 17 of thread 2. Numbers must
  // rise within a thread, starting from -1 so that 0 passes; the order between threads is left
  // open.
  for (const auto& text : receiver->got) {
    int value = std::stoi(text);
    EXPECT_GT(value % 1000, last[value / 1000]);
    last[value / 1000] = value % 1000;
  }
  EXPECT_EQ(engine::MessageQueue::Pending(), 0u);
}

// Covers an unknown object, an unknown method and a receiver that throws. The first two give a
// warning, the last an exception report, and none of them stops the messages that follow.
TEST_F(MessageQueueTest, UndeliverableMessagesWarnAndAFailingReceiverEndsOnlyItsMessage) {
  auto* object = engine::Object::Create("Bridge");
  auto* first = object->AddComponent<Receiver>();
  auto* second = object->AddComponent<Receiver>();
  first->fail = true;
  engine::testing::ConsoleCapture console;
  engine::MessageQueue::Post("Nobody", "OnReply", "lost");
  engine::MessageQueue::Post("Bridge", "NoSuchMethod", "lost");
  engine::MessageQueue::Post("Bridge", "OnReply", "one");
  engine::MessageQueue::Post("Bridge", "OnReply", "two");
  engine::Engine::Step();
  EXPECT_EQ(console.Count(engine::LogType::Warning, "\"Nobody\""), 1u);
  EXPECT_EQ(console.Count(engine::LogType::Warning, "NoSuchMethod"), 1u);
  // One report for each of "one" and "two": the failure of the first message does not hold back
  // the second.
  EXPECT_EQ(console.Count(engine::LogType::Exception, "receiver failed"), 2u);
  EXPECT_EQ(first->got, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(second->got.empty());  // the first receiver's error ended each message
}

}  // namespace

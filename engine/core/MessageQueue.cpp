// Text messages to named objects: queued from any thread, delivered on the main thread.
#include "engine/core/MessageQueue.h"

#include <deque>
#include <mutex>

#include "engine/core/Console.h"
#include "engine/core/EngineInternal.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace {
struct Message {
  std::string object;
  std::string method;
  std::string text;
};
std::mutex& M() {
  static std::mutex m;
  return m;
}
std::deque<Message>& Q() {
  static std::deque<Message> queue;
  return queue;
}

void Deliver(const Message& message) {
  Object* target = FindObject(message.object);
  if (!target) {
    Console::Warning("Message \"" + message.method + "\" for the object \"" + message.object +
                     "\" was dropped: no active object has that name");
    return;
  }
  bool received = false;
  for (Component* c : target->Components()) {
    if (c->IsDestroyed() || !c->HasMethod(message.method)) continue;
    received = true;
    try {
      c->CallMethod(message.method, message.text);
    } catch (const std::exception& e) {
      Console::Exception(e.what(), "in the message \"" + message.method + "\" to " + detail::Describe(*c));
      return;  // a failing receiver ends the handling of this message
    } catch (...) {
      Console::Exception("unknown error",
                         "in the message \"" + message.method + "\" to " + detail::Describe(*c));
      return;
    }
  }
  if (!received)
    Console::Warning("Message \"" + message.method + "\" for the object \"" + message.object +
                     "\" was dropped: no component there has that method");
}
}  // namespace

void MessageQueue::Post(std::string objectName, std::string method, std::string text) {
  std::lock_guard lock(M());
  Q().push_back({std::move(objectName), std::move(method), std::move(text)});
}

std::size_t MessageQueue::Pending() {
  std::lock_guard lock(M());
  return Q().size();
}

namespace detail {
void DeliverMessages() {
  // Only what was queued when the phase began; later posts wait for the next frame.
  std::deque<Message> batch;
  {
    std::lock_guard lock(M());
    batch.swap(Q());
  }
  for (const auto& message : batch) Deliver(message);
}
void ResetMessages() {
  std::lock_guard lock(M());
  Q().clear();
}
namespace {
const ProcessState::Holder holder{"engine::MessageQueue", ProcessState::Stage::Core, &ResetMessages};
}  // namespace
}  // namespace detail
}  // namespace engine

#pragma once
// Text messages to a method of a named object. Post may be called from any thread; messages are
// delivered on the main thread at the start of the next frame (after the frame hooks), one at a
// time, in the order posted. Delivery finds the first object of that name that is active in the
// hierarchy and calls the exposed method of that name (Component::ExposeMethod) on each of its
// components that has one, in component order. A missing object or method is a warning on the
// console; a method that throws is reported there and ends the handling of that message only.
#include <string>

namespace engine {

class MessageQueue {
 public:
  static void Post(std::string objectName, std::string method, std::string text);
  // Messages waiting for delivery.
  static std::size_t Pending();
};

}  // namespace engine

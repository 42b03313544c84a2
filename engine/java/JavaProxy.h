#pragma once
// Java interfaces implemented in C++. A proxy is a java.lang.reflect.Proxy whose invocation
// handler hands each call of an interface method to the C++ handler: the method's name and its
// arguments (boxed numbers and booleans as their primitive, Strings as text, null as Null, other
// objects as JavaObject). The handler's result goes back as the method's result (a primitive is
// boxed; Void or Null gives null, or 0/false for a primitive result). An exception thrown by the
// handler reaches the Java caller as a java.lang.RuntimeException with its message.
//
// Java may call a proxy from any of its threads, also several at once: the handler must be safe
// for that. The handler lives until Java has collected the proxy, so a proxy handed to Java stays
// valid after the C++ side has dropped its JavaObject.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/java/JavaObject.h"
#include "engine/java/JavaValue.h"

namespace engine::java {

using ProxyHandler = std::function<JavaValue(const std::string& method, const std::vector<JavaValue>& args)>;

class JavaProxy {
 public:
  // A proxy implementing the named interfaces (dotted names). Throws JavaException when an
  // interface cannot be found.
  static JavaObject Create(std::vector<std::string> interfaces, ProxyHandler handler);
  // Handlers alive (their proxies not yet collected by Java).
  static std::size_t LiveHandlers();
};

}  // namespace engine::java

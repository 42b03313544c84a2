#pragma once
// Failures of the Java interop. A Java exception thrown by a call, a class, method or field that
// cannot be found, and a result of an unexpected type all reach the caller as JavaException,
// naming the Java class of the failure and its message; a process that cannot host a JVM gets
// JvmUnavailable from Jvm::Start.
#include <stdexcept>
#include <string>

namespace engine::java {

class JavaException : public std::runtime_error {
 public:
  // what() is "<java class>: <message>", or the class alone when there is no message.
  JavaException(std::string javaClass, std::string message);

  const std::string& JavaClassName() const { return javaClass_; }
  const std::string& JavaMessage() const { return message_; }

 private:
  std::string javaClass_;
  std::string message_;
};

class JvmUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine::java

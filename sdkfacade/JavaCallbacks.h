#pragma once
// The Java callback interfaces of the game SDK, implemented by proxies over the engine's Java
// interop: IJavaCallback (com.zvk.data.IJavaCallback, a code and a value) and ValueCallback
// (android.webkit.ValueCallback, one value). Each hands every call of onReceiveValue to its
// callback, on the Java thread that made the call, and does nothing else; a proxy made without a
// callback ignores every call. Moving a result to the main thread is the caller's business
// (SdkFuc::RunMain).
//
// The proxy's handler shares the callback, not this object, so a proxy handed to Java keeps
// working after the C++ object is gone. A Java null text arrives as "" for T = std::string and as
// nullopt for T = std::optional<std::string>. Making a proxy needs a running JVM
// (engine::java::JvmUnavailable otherwise).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/java/JavaObject.h"
#include "engine/java/JavaProxy.h"
#include "engine/java/JavaValue.h"

namespace Sdk {

namespace detail {
template <class T>
T FromJava(const engine::java::JavaValue& value);
template <>
inline std::string FromJava<std::string>(const engine::java::JavaValue& value) {
  return value.AsText().value_or(std::string());
}
template <>
inline std::optional<std::string> FromJava<std::optional<std::string>>(const engine::java::JavaValue& value) {
  return value.AsText();
}
}  // namespace detail

template <class T = std::string>
class IJavaCallback {
 public:
  static constexpr const char* kInterface = "com.zvk.data.IJavaCallback";
  using Callback = std::function<void(int code, const T& value)>;

  explicit IJavaCallback(Callback callback)
      : localCallback_(std::make_shared<const Callback>(std::move(callback))) {
    proxy_ = engine::java::JavaProxy::Create(
        {kInterface}, [callback = localCallback_](const std::string& method,
                                                  const std::vector<engine::java::JavaValue>& args) {
          if (method == "onReceiveValue" && args.size() == 2)
            Deliver(*callback, args[0].AsInt(), detail::FromJava<T>(args[1]));
          return engine::java::JavaValue::Void();
        });
  }

  const Callback& localCallback() const { return *localCallback_; }
  void onReceiveValue(int code, const T& value) const { Deliver(*localCallback_, code, value); }
  // The Java object to hand to the Java side.
  const engine::java::JavaObject& Proxy() const { return proxy_; }

 private:
  static void Deliver(const Callback& callback, int code, const T& value) {
    if (callback) callback(code, value);
  }
  std::shared_ptr<const Callback> localCallback_;
  engine::java::JavaObject proxy_;
};

template <class T = std::string>
class ValueCallback {
 public:
  static constexpr const char* kInterface = "android.webkit.ValueCallback";
  using Callback = std::function<void(const T& value)>;

  explicit ValueCallback(Callback callback)
      : localCallback_(std::make_shared<const Callback>(std::move(callback))) {
    proxy_ = engine::java::JavaProxy::Create(
        {kInterface}, [callback = localCallback_](const std::string& method,
                                                  const std::vector<engine::java::JavaValue>& args) {
          if (method == "onReceiveValue" && args.size() == 1)
            Deliver(*callback, detail::FromJava<T>(args[0]));
          return engine::java::JavaValue::Void();
        });
  }

  const Callback& localCallback() const { return *localCallback_; }
  void onReceiveValue(const T& value) const { Deliver(*localCallback_, value); }
  const engine::java::JavaObject& Proxy() const { return proxy_; }

 private:
  static void Deliver(const Callback& callback, const T& value) {
    if (callback) callback(value);
  }
  std::shared_ptr<const Callback> localCallback_;
  engine::java::JavaObject proxy_;
};

}  // namespace Sdk

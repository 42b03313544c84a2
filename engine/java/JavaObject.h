#pragma once
// Java objects and classes held from C++, and calls into them by name.
//
//   auto sdk = JavaClass::Find("com.velmora.core.VelmoraSdk");
//   sdk.CallStatic("setDebug", true);
//   int n = JavaClass::Find("java.lang.Integer").CallStatic<int>("parseInt", "42");
//   JavaObject manager = ads.CallStatic<JavaObject>("getInstance");
//   bool ready = manager.Call<bool>("hasRewardedVideo", std::string("placement"));
//
// A call picks the method as a Java caller's overload resolution would: among the public methods
// of that name and argument count (inherited ones included) the applicable ones without boxing,
// else with boxing and unboxing, and of those the most specific; an ambiguous or missing method is
// a JavaException (java.lang.NoSuchMethodError). The choice is cached per class, name and
// argument types, so a repeated call costs a JNI call with a cached method id and the argument
// conversion. Results: void, bool, int32, int64, double, std::string ("" for null),
// std::optional<std::string> (nullopt for null), JavaObject or JavaValue (whatever came).
//
// Every call runs in its own local reference frame (or creates no local reference at all), so
// calls leave the thread's local reference table as they found it. Objects are global references,
// shared by copies and released by the last copy, from any thread.
#include <jni.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine::java {

class JavaArg;
class JavaValue;
class JavaClass;

namespace detail {
struct ClassData;
struct GlobalRef;
}  // namespace detail

enum class ResultKind : std::uint8_t { Void, Bool, Int, Long, Double, Text, OptionalText, Object, Any };

class JavaObject {
 public:
  JavaObject() = default;
  // A new global reference to obj (which may be a local reference; it is not deleted).
  static JavaObject FromLocal(jobject obj);

  bool IsNull() const { return ref_ == nullptr; }
  explicit operator bool() const { return !IsNull(); }
  // The global reference; valid while this object (or a copy) lives.
  jobject Raw() const;

  template <class R = void, class... A>
  R Call(std::string_view method, const A&... args) const;
  template <class R>
  R Field(std::string_view name) const;

  JavaClass Class() const;
  // Object.toString(), or "null".
  std::string ToString() const;
  // Whether both refer to the same Java object (two nulls are the same).
  bool SameAs(const JavaObject& other) const;

 private:
  friend class JavaClass;
  std::shared_ptr<detail::GlobalRef> ref_;
};

class JavaClass {
 public:
  JavaClass() = default;
  // The class of that name, dotted ("java.util.HashMap", "a.b.Outer$Inner"). Throws JavaException
  // (java.lang.NoClassDefFoundError) when there is none.
  static JavaClass Find(std::string_view name);

  bool IsNull() const { return data_ == nullptr; }
  const std::string& Name() const;
  jclass Raw() const;

  // A new object made with the public no-argument constructor.
  JavaObject New() const;
  template <class R = void, class... A>
  R CallStatic(std::string_view method, const A&... args) const;
  template <class R>
  R StaticField(std::string_view name) const;

  // The untyped forms behind the templates.
  JavaValue Invoke(jobject target, std::string_view method, const JavaArg* args, std::size_t count,
                   ResultKind want) const;
  JavaValue ReadField(jobject target, std::string_view name, ResultKind want) const;
  // The fast path for primitive results: no JavaValue, no local frame when no argument needs one.
  jvalue InvokePrimitive(jobject target, std::string_view method, const JavaArg* args, std::size_t count,
                         ResultKind want) const;

 private:
  friend class JavaObject;
  std::shared_ptr<detail::ClassData> data_;
};

}  // namespace engine::java

#include "engine/java/JavaCall.inl"

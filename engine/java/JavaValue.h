#pragma once
// Values that cross the Java boundary: call arguments (JavaArg) and results, proxy arguments and
// proxy results (JavaValue).
//
// Arguments keep their Java type for overload resolution: int32 is Java int, int64 Java long,
// double Java double, bool Java boolean, a text (std::string, const char*, std::optional with
// nullopt for null) Java String, a JavaObject (or proxy) its run-time class, nullptr an untyped
// null. A null text counts as a String for overload resolution.
#include <jni.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/java/JavaObject.h"

namespace engine::java {

enum class ArgKind : std::uint8_t { Int, Long, Double, Bool, Text, Object, Null };

class JavaArg {
 public:
  JavaArg(std::int32_t v) : kind_(ArgKind::Int) { value_.i = v; }
  JavaArg(std::int64_t v) : kind_(ArgKind::Long) { value_.j = v; }
  JavaArg(long long v) : kind_(ArgKind::Long) { value_.j = static_cast<jlong>(v); }
  JavaArg(double v) : kind_(ArgKind::Double) { value_.d = v; }
  JavaArg(bool v) : kind_(ArgKind::Bool) { value_.z = v ? JNI_TRUE : JNI_FALSE; }
  JavaArg(const char* text) : kind_(ArgKind::Text), text_(text), terminated_(true), null_(text == nullptr) {
    if (text) size_ = std::char_traits<char>::length(text);
  }
  JavaArg(const std::string& text)
      : kind_(ArgKind::Text), text_(text.c_str()), size_(text.size()), terminated_(true) {}
  JavaArg(std::string_view text) : kind_(ArgKind::Text), text_(text.data()), size_(text.size()) {}
  JavaArg(const std::optional<std::string>& text)
      : kind_(ArgKind::Text),
        text_(text ? text->c_str() : nullptr),
        size_(text ? text->size() : 0),
        terminated_(true),
        null_(!text) {}
  JavaArg(std::nullopt_t) : kind_(ArgKind::Text), null_(true) {}
  JavaArg(std::nullptr_t) : kind_(ArgKind::Null), null_(true) {}
  JavaArg(const JavaObject& object)
      : kind_(object.IsNull() ? ArgKind::Null : ArgKind::Object), object_(object.Raw()) {
    null_ = object.IsNull();
  }

  ArgKind Kind() const { return kind_; }
  bool IsNullText() const { return kind_ == ArgKind::Text && null_; }
  const jvalue& Primitive() const { return value_; }
  std::string_view Text() const { return {text_ ? text_ : "", size_}; }
  bool TextIsTerminated() const { return terminated_; }
  jobject Object() const { return object_; }

 private:
  ArgKind kind_;
  jvalue value_{};
  const char* text_ = nullptr;
  std::size_t size_ = 0;
  bool terminated_ = false;
  bool null_ = false;
  jobject object_ = nullptr;
};

// A value received from Java: nothing (a void result), a null reference, or a primitive, a text
// or an object. Boxed numbers and booleans that a proxy receives arrive as their primitive.
class JavaValue {
 public:
  struct Null {};
  using Storage =
      std::variant<std::monostate, Null, bool, std::int32_t, std::int64_t, double, std::string, JavaObject>;

  JavaValue() = default;
  JavaValue(Storage value) : value_(std::move(value)) {}
  static JavaValue Void() { return {}; }
  static JavaValue NullReference() { return Storage{Null{}}; }

  bool IsVoid() const { return std::holds_alternative<std::monostate>(value_); }
  bool IsNull() const { return std::holds_alternative<Null>(value_); }
  bool IsBool() const { return std::holds_alternative<bool>(value_); }
  bool IsInt() const { return std::holds_alternative<std::int32_t>(value_); }
  bool IsLong() const { return std::holds_alternative<std::int64_t>(value_); }
  bool IsDouble() const { return std::holds_alternative<double>(value_); }
  bool IsText() const { return std::holds_alternative<std::string>(value_); }
  bool IsObject() const { return std::holds_alternative<JavaObject>(value_); }

  // Conversions; each throws JavaException (java.lang.ClassCastException) for a value of another
  // kind. Integers widen to long and double; a null reference gives nullopt, "" or a null object.
  bool AsBool() const;
  std::int32_t AsInt() const;
  std::int64_t AsLong() const;
  double AsDouble() const;
  std::optional<std::string> AsText() const;
  // AsText, moving the text out.
  std::optional<std::string> TakeText() &&;
  JavaObject AsObject() const;
  // "void", "null", "boolean", "int", "long", "double", "String" or "Object".
  const char* KindName() const;

  const Storage& Get() const { return value_; }

 private:
  Storage value_;
};

}  // namespace engine::java

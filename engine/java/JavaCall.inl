// Template bodies of JavaObject.h; included by it only.
#pragma once
#include <type_traits>

#include "engine/java/JavaValue.h"

namespace engine::java::detail {

template <class R>
constexpr ResultKind KindOf() {
  if constexpr (std::is_void_v<R>)
    return ResultKind::Void;
  else if constexpr (std::is_same_v<R, bool>)
    return ResultKind::Bool;
  else if constexpr (std::is_same_v<R, std::int32_t>)
    return ResultKind::Int;
  else if constexpr (std::is_same_v<R, std::int64_t>)
    return ResultKind::Long;
  else if constexpr (std::is_same_v<R, double>)
    return ResultKind::Double;
  else if constexpr (std::is_same_v<R, std::string>)
    return ResultKind::Text;
  else if constexpr (std::is_same_v<R, std::optional<std::string>>)
    return ResultKind::OptionalText;
  else if constexpr (std::is_same_v<R, JavaObject>)
    return ResultKind::Object;
  else if constexpr (std::is_same_v<R, JavaValue>)
    return ResultKind::Any;
  else
    static_assert(!sizeof(R), "unsupported Java result type");
}

template <class R>
R FromValue(JavaValue&& value) {
  if constexpr (std::is_void_v<R>)
    return;
  else if constexpr (std::is_same_v<R, std::string>)
    return std::move(value).TakeText().value_or(std::string());
  else if constexpr (std::is_same_v<R, std::optional<std::string>>)
    return std::move(value).TakeText();
  else if constexpr (std::is_same_v<R, JavaObject>)
    return value.AsObject();
  else if constexpr (std::is_same_v<R, JavaValue>)
    return std::move(value);
}

template <class R>
R FromPrimitive(const jvalue& v) {
  if constexpr (std::is_same_v<R, bool>)
    return v.z != JNI_FALSE;
  else if constexpr (std::is_same_v<R, std::int32_t>)
    return v.i;
  else if constexpr (std::is_same_v<R, std::int64_t>)
    return v.j;
  else if constexpr (std::is_same_v<R, double>)
    return v.d;
}

template <class R>
R Dispatch(const JavaClass& cls, jobject target, std::string_view method, const JavaArg* args,
           std::size_t count) {
  constexpr ResultKind kind = KindOf<R>();
  if constexpr (kind == ResultKind::Void || kind == ResultKind::Bool || kind == ResultKind::Int ||
                kind == ResultKind::Long || kind == ResultKind::Double) {
    jvalue v = cls.InvokePrimitive(target, method, args, count, kind);
    if constexpr (kind != ResultKind::Void) return FromPrimitive<R>(v);
  } else {
    return FromValue<R>(cls.Invoke(target, method, args, count, kind));
  }
}

}  // namespace engine::java::detail

namespace engine::java {

template <class R, class... A>
R JavaClass::CallStatic(std::string_view method, const A&... args) const {
  if constexpr (sizeof...(A) == 0) {
    return detail::Dispatch<R>(*this, nullptr, method, nullptr, 0);
  } else {
    const JavaArg argv[] = {JavaArg(args)...};
    return detail::Dispatch<R>(*this, nullptr, method, argv, sizeof...(A));
  }
}

template <class R, class... A>
R JavaObject::Call(std::string_view method, const A&... args) const {
  JavaClass cls = Class();
  if constexpr (sizeof...(A) == 0) {
    return detail::Dispatch<R>(cls, Raw(), method, nullptr, 0);
  } else {
    const JavaArg argv[] = {JavaArg(args)...};
    return detail::Dispatch<R>(cls, Raw(), method, argv, sizeof...(A));
  }
}

template <class R>
R JavaClass::StaticField(std::string_view name) const {
  constexpr ResultKind kind = detail::KindOf<R>();
  JavaValue v = ReadField(nullptr, name, kind);
  if constexpr (std::is_same_v<R, bool>)
    return v.AsBool();
  else if constexpr (std::is_same_v<R, std::int32_t>)
    return v.AsInt();
  else if constexpr (std::is_same_v<R, std::int64_t>)
    return v.AsLong();
  else if constexpr (std::is_same_v<R, double>)
    return v.AsDouble();
  else
    return detail::FromValue<R>(std::move(v));
}

template <class R>
R JavaObject::Field(std::string_view name) const {
  JavaClass cls = Class();
  constexpr ResultKind kind = detail::KindOf<R>();
  JavaValue v = cls.ReadField(Raw(), name, kind);
  if constexpr (std::is_same_v<R, bool>)
    return v.AsBool();
  else if constexpr (std::is_same_v<R, std::int32_t>)
    return v.AsInt();
  else if constexpr (std::is_same_v<R, std::int64_t>)
    return v.AsLong();
  else if constexpr (std::is_same_v<R, double>)
    return v.AsDouble();
  else
    return detail::FromValue<R>(std::move(v));
}

}  // namespace engine::java

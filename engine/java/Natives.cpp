// The native methods of the engine's Java classes: engine messages and proxy calls.
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/core/MessageQueue.h"
#include "engine/java/JavaError.h"
#include "engine/java/JavaProxy.h"
#include "engine/java/JniSupport.h"
#include "engine/java/Jvm.h"
#include "engine/java/Player.h"

namespace engine::java {
namespace detail {
// Connects native methods of the engine's Java classes to C++ code. Messages posted from Java go
// straight to the MessageQueue. For a proxy, Create stores the handler in a mutex-guarded table
// and gives Java only its number; Java passes that number back to InvokeHandler for each call and
// to ReleaseHandler at the end. Arguments are converted by ValueFromReference and results by
// ToJava. RegisterNatives has to run before Java uses any of these methods.
JavaValue ValueFromReference(JNIEnv* env, jobject obj, bool unbox);

namespace {
// Guards the table only; handlers run without it.
std::mutex g_handlersMutex;
std::unordered_map<jlong, std::shared_ptr<ProxyHandler>>& Handlers() {
  // Never freed, so Java threads that still call in while the process exits find a live table.
  static auto* handlers = new std::unordered_map<jlong, std::shared_ptr<ProxyHandler>>();
  return *handlers;
}
// Counts up from 1, so a number is not handed out again after its handler is released.
std::atomic<jlong> g_nextHandle{1};

// Only marks the exception as pending; Java sees it once the native method returns, so callers
// should return soon after.
void ThrowToJava(JNIEnv* env, const std::string& message) {
  jclass cls = env->FindClass("java/lang/RuntimeException");
  if (cls) env->ThrowNew(cls, message.c_str());
  env->DeleteLocalRef(cls);
}

// Null and empty strings become the same text.
std::string Text(JNIEnv* env, jstring s) { return ReadString(env, s).value_or(""); }

void JNICALL PostMessage(JNIEnv* env, jclass, jstring object, jstring method, jstring text) {
  try {
    engine::MessageQueue::Post(Text(env, object), Text(env, method), Text(env, text));
  } catch (const std::exception& e) {
    ThrowToJava(env, e.what());
  }
}

// The box follows the C++ type held, not the Java method's return type: an int32 gives an Integer,
// an int64 a Long. Void and Null fall through to null.
jobject ToJava(JNIEnv* env, const JavaValue& value) {
  const Reflect& r = R();
  const auto& v = value.Get();
  if (auto* b = std::get_if<bool>(&v))
    return env->CallStaticObjectMethod(r.booleanClass, r.booleanValueOf, *b ? JNI_TRUE : JNI_FALSE);
  if (auto* i = std::get_if<std::int32_t>(&v))
    return env->CallStaticObjectMethod(r.integerClass, r.integerValueOf, *i);
  if (auto* j = std::get_if<std::int64_t>(&v))
    return env->CallStaticObjectMethod(r.longClass, r.longValueOf, static_cast<jlong>(*j));
  if (auto* d = std::get_if<double>(&v))
    return env->CallStaticObjectMethod(r.doubleClass, r.doubleValueOf, *d);
  if (auto* s = std::get_if<std::string>(&v)) return NewString(env, s->c_str(), s->size(), true);
  // The caller's JavaValue may hold the last global reference and dies on return, so Java gets a
  // local reference of its own.
  if (auto* o = std::get_if<JavaObject>(&v)) return o->IsNull() ? nullptr : env->NewLocalRef(o->Raw());
  return nullptr;
}

jobject JNICALL InvokeHandler(JNIEnv* env, jclass, jlong handle, jstring method, jobjectArray args) {
  std::shared_ptr<ProxyHandler> handler;
  {
    std::lock_guard lock(g_handlersMutex);
    // Copying the shared pointer keeps the handler alive if it is released during the call, and
    // lets it run unlocked, so it may create proxies itself.
    if (auto it = Handlers().find(handle); it != Handlers().end()) handler = it->second;
  }
  if (!handler || !*handler) return nullptr;
  try {
    std::string name = Text(env, method);
    std::vector<JavaValue> values;
    // A java.lang.reflect.Proxy passes null instead of an empty array for a method without
    // parameters.
    jsize n = args ? env->GetArrayLength(args) : 0;
    values.reserve(static_cast<std::size_t>(n));
    for (jsize i = 0; i < n; ++i) {
      jobject arg = env->GetObjectArrayElement(args, i);
      values.push_back(ValueFromReference(env, arg, true));
      env->DeleteLocalRef(arg);
    }
    JavaValue result = (*handler)(name, values);
    return ToJava(env, result);
  } catch (const std::exception& e) {
    // An exception already pending is left to reach the caller, as FindClass and ThrowNew must not
    // be called on top of it.
    if (!env->ExceptionCheck()) ThrowToJava(env, e.what());
  } catch (...) {
    if (!env->ExceptionCheck()) ThrowToJava(env, "unknown native error");
  }
  return nullptr;
}

void JNICALL ReleaseHandler(JNIEnv*, jclass, jlong handle) {
  // Locals die in reverse order, so declaring this before the lock matters: destructors of
  // captured objects may call LiveHandlers, which takes the same mutex.
  std::shared_ptr<ProxyHandler> dropped;  // destroyed outside the lock
  std::lock_guard lock(g_handlersMutex);
  // An unknown number is ignored, so releasing twice does no harm.
  if (auto it = Handlers().find(handle); it != Handlers().end()) {
    dropped = std::move(it->second);
    Handlers().erase(it);
  }
}

void Register(JNIEnv* env, const char* cls, const JNINativeMethod* methods, jint count) {
  jclass local = env->FindClass(cls);
  if (!local) {
    env->ExceptionClear();
    ThrowJava("java.lang.NoClassDefFoundError", cls);
  }
  jint rc = env->RegisterNatives(local, methods, count);
  env->DeleteLocalRef(local);
  if (rc != JNI_OK) {
    // A name or signature that the Java class does not declare as native leaves an error pending,
    // which is replaced by the one below.
    env->ExceptionClear();
    ThrowJava("java.lang.UnsatisfiedLinkError", std::string("cannot register the native methods of ") + cls);
  }
}
}  // namespace

// Names and signatures must match the Java declarations, and each count its array. The functions
// take a jclass, so the Java methods have to be static.
void RegisterNatives(JNIEnv* env) {
  static const JNINativeMethod kMessages[] = {
      {const_cast<char*>("post0"),
       const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
       reinterpret_cast<void*>(&PostMessage)}};
  Register(env, "org/wrenfel/engine/EngineMessages", kMessages, 1);
  static const JNINativeMethod kHandler[] = {
      {const_cast<char*>("invoke0"),
       const_cast<char*>("(JLjava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;"),
       reinterpret_cast<void*>(&InvokeHandler)},
      {const_cast<char*>("release0"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&ReleaseHandler)}};
  Register(env, "org/wrenfel/engine/NativeHandler", kHandler, 2);
}

}  // namespace detail

JavaObject JavaProxy::Create(std::vector<std::string> interfaces, ProxyHandler handler) {
  JNIEnv* env = Jvm::Env();
  const detail::Reflect& r = detail::R();
  jlong handle = detail::g_nextHandle.fetch_add(1);
  {
    std::lock_guard lock(detail::g_handlersMutex);
    // Stored before Java learns the number, so a call arriving as soon as the proxy exists finds
    // its handler.
    detail::Handlers().emplace(handle, std::make_shared<ProxyHandler>(std::move(handler)));
  }
  detail::LocalFrame frame(env, static_cast<jint>(8 + interfaces.size()));
  jobjectArray names = env->NewObjectArray(static_cast<jsize>(interfaces.size()), r.stringClass, nullptr);
  detail::Check(env);
  for (std::size_t i = 0; i < interfaces.size(); ++i) {
    jstring name = detail::NewString(env, interfaces[i].c_str(), interfaces[i].size(), true);
    env->SetObjectArrayElement(names, static_cast<jsize>(i), name);
    env->DeleteLocalRef(name);
  }
  jobject proxy = env->CallStaticObjectMethod(r.proxyFactory, r.proxyCreate, handle, names);
  if (env->ExceptionCheck()) {
    {
      std::lock_guard lock(detail::g_handlersMutex);
      // No proxy was returned to release this entry, and ThrowIfPending leaves the function, so it
      // is removed first.
      detail::Handlers().erase(handle);
    }
    detail::ThrowIfPending(env);
  }
  // The global reference is made before the frame is popped, which would invalidate the local one.
  return JavaObject::FromLocal(proxy);
}

// Dropping the C++ JavaObject does not lower this; the count falls when Java calls release0.
std::size_t JavaProxy::LiveHandlers() {
  std::lock_guard lock(detail::g_handlersMutex);
  return detail::Handlers().size();
}

JavaClass Player::Class() { return JavaClass::Find(kClassName); }

// Reads the field on every call, so a changed activity is picked up.
JavaObject Player::CurrentActivity() { return Class().StaticField<JavaObject>("currentActivity"); }

}  // namespace engine::java

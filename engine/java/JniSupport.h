#pragma once
// Internal to engine/java: the reflection handles bound at start, exception conversion, local
// frames and text conversion.
#include <jni.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::java::detail {

// Global class references and method ids of java.lang and java.lang.reflect that the layer
// uses; bound once when the JVM starts.
struct Reflect {
  jclass objectClass, classClass, stringClass, throwableClass, methodClass, fieldClass;
  jclass numberClass, integerClass, longClass, doubleClass, booleanClass, shortClass, byteClass, floatClass,
      characterClass;
  jmethodID classGetName, classGetMethods, classGetField, classIsPrimitive;
  jmethodID methodGetName, methodGetParameterTypes, methodGetReturnType, methodGetModifiers;
  jmethodID fieldGetType, fieldGetModifiers;
  jmethodID throwableGetMessage, objectToString;
  jmethodID integerValueOf, longValueOf, doubleValueOf, booleanValueOf;
  jmethodID intValue, longValue, doubleValue, booleanValue, shortValue, byteValue, floatValue, charValue;
  jclass proxyFactory;  // org.wrenfel.engine.NativeHandler
  jmethodID proxyCreate;
};
const Reflect& R();
void BindReflection(JNIEnv* env);

// Throws JavaException for a pending Java exception (and clears it).
void ThrowIfPending(JNIEnv* env);
inline void Check(JNIEnv* env) {
  if (env->ExceptionCheck()) ThrowIfPending(env);
}
[[noreturn]] void ThrowJava(std::string javaClass, std::string message);

// A local reference frame, popped when the scope ends.
class LocalFrame {
 public:
  LocalFrame(JNIEnv* env, jint capacity);
  ~LocalFrame() { env_->PopLocalFrame(nullptr); }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;

 private:
  JNIEnv* env_;
};

// Local references made during one call, deleted when the scope ends: cheaper than a frame for
// the few references a call makes.
class LocalRefs {
 public:
  explicit LocalRefs(JNIEnv* env) : env_(env) {}
  ~LocalRefs() {
    for (std::size_t i = 0; i < count_; ++i) env_->DeleteLocalRef(small_[i]);
    for (jobject o : more_) env_->DeleteLocalRef(o);
  }
  LocalRefs(const LocalRefs&) = delete;
  LocalRefs& operator=(const LocalRefs&) = delete;
  template <class T>
  T Add(T ref) {
    if (!ref) return ref;
    if (count_ < 8)
      small_[count_++] = ref;
    else
      more_.push_back(ref);
    return ref;
  }

 private:
  JNIEnv* env_;
  jobject small_[8];
  std::size_t count_ = 0;
  std::vector<jobject> more_;
};

// A new local String with the text (UTF-8 in, UTF-16 in Java); nullptr for a null text.
jstring NewString(JNIEnv* env, const char* data, std::size_t size, bool terminated);
// The text of a String as UTF-8; nullopt for null.
std::optional<std::string> ReadString(JNIEnv* env, jstring s);
std::string ClassNameOf(JNIEnv* env, jclass cls);

}  // namespace engine::java::detail

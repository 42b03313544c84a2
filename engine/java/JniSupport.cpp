// Reflection handles, exception conversion, local frames and UTF-8 <-> UTF-16 text.
#include "engine/java/JniSupport.h"

#include <vector>

#include "engine/core/Utf8.h"
#include "engine/java/JavaError.h"

namespace engine::java {

// Carries text, errors and reflection handles between C++ and the JVM for the rest of the Java
// layer. BindReflection fills one process-wide table of global class references and method ids,
// and has to run before the helpers that read it, such as ThrowIfPending and ClassNameOf. Java
// failures leave here as JavaException: the pending Java exception is cleared first, then its
// class name and message are read through the bound handles. Text goes to Java by NewString and
// comes back by ReadString, each with a short road for simple text and a UTF-16 road for the rest.
JavaException::JavaException(std::string javaClass, std::string message)
    : std::runtime_error(message.empty() ? javaClass : javaClass + ": " + message),
      javaClass_(std::move(javaClass)),
      message_(std::move(message)) {}

namespace detail {
namespace {
// Holds null handles until BindReflection has run; readers take no lock, so it must not change
// afterwards.
Reflect g_reflect{};

// Takes the slashed JNI name. The local reference is traded for a global one, because the handle
// has to outlive the current native call and serve other threads.
jclass GlobalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  if (!local) {
    // The Java error must not stay pending once a C++ exception replaces it, since few JNI calls
    // are allowed while one is.
    env->ExceptionClear();
    ThrowJava("java.lang.NoClassDefFoundError", std::string(name));
  }
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

// The signature must match exactly, return type included; a mismatch ends in NoSuchMethodError
// with name and signature as its message.
jmethodID Method(JNIEnv* env, jclass cls, const char* name, const char* sig, bool isStatic = false) {
  jmethodID id = isStatic ? env->GetStaticMethodID(cls, name, sig) : env->GetMethodID(cls, name, sig);
  if (!id) {
    env->ExceptionClear();
    ThrowJava("java.lang.NoSuchMethodError", std::string(name) + sig);
  }
  return id;
}

// UTF-8 to UTF-16; a broken sequence becomes U+FFFD.
std::vector<jchar> ToUtf16(const unsigned char* s, std::size_t n) {
  std::vector<jchar> out;
  // Enough for any input: a byte gives at most one unit, and a four-byte sequence gives only two.
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    char32_t c = 0xFFFD;
    // The lead byte tells the length; 0 marks a byte that cannot start a sequence, such as a stray
    // continuation byte 0x82.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n) {
      ++i;
    } else {
      char32_t v = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      bool ok = true;
      for (std::size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (s[i + k] & 0x3F);
      }
      // Smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes
      // to 0, below 0x80, and so becomes two U+FFFD.
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        c = v;
        i += len;
      } else {
        // Skips only the lead byte, so valid text after a broken sequence survives: E2 41 42 gives
        // U+FFFD, then "AB".
        ++i;
      }
    }
    if (c >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      c -= 0x10000;
      out.push_back(static_cast<jchar>(0xD800 + (c >> 10)));
      out.push_back(static_cast<jchar>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<jchar>(c));
    }
  }
  return out;
}
}  // namespace

const Reflect& R() { return g_reflect; }

// Classes come first because the method lookups below need them. Any missing class or method
// throws, which Jvm::Start reports as JvmUnavailable.
void BindReflection(JNIEnv* env) {
  Reflect& r = g_reflect;
  r.objectClass = GlobalClass(env, "java/lang/Object");
  r.classClass = GlobalClass(env, "java/lang/Class");
  r.stringClass = GlobalClass(env, "java/lang/String");
  r.throwableClass = GlobalClass(env, "java/lang/Throwable");
  r.methodClass = GlobalClass(env, "java/lang/reflect/Method");
  r.fieldClass = GlobalClass(env, "java/lang/reflect/Field");
  r.numberClass = GlobalClass(env, "java/lang/Number");
  r.integerClass = GlobalClass(env, "java/lang/Integer");
  r.longClass = GlobalClass(env, "java/lang/Long");
  r.doubleClass = GlobalClass(env, "java/lang/Double");
  r.booleanClass = GlobalClass(env, "java/lang/Boolean");
  r.shortClass = GlobalClass(env, "java/lang/Short");
  r.byteClass = GlobalClass(env, "java/lang/Byte");
  r.floatClass = GlobalClass(env, "java/lang/Float");
  r.characterClass = GlobalClass(env, "java/lang/Character");
  r.classGetName = Method(env, r.classClass, "getName", "()Ljava/lang/String;");
  r.classGetMethods = Method(env, r.classClass, "getMethods", "()[Ljava/lang/reflect/Method;");
  r.classGetField = Method(env, r.classClass, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
  r.classIsPrimitive = Method(env, r.classClass, "isPrimitive", "()Z");
  r.methodGetName = Method(env, r.methodClass, "getName", "()Ljava/lang/String;");
  r.methodGetParameterTypes = Method(env, r.methodClass, "getParameterTypes", "()[Ljava/lang/Class;");
  r.methodGetReturnType = Method(env, r.methodClass, "getReturnType", "()Ljava/lang/Class;");
  r.methodGetModifiers = Method(env, r.methodClass, "getModifiers", "()I");
  r.fieldGetType = Method(env, r.fieldClass, "getType", "()Ljava/lang/Class;");
  r.fieldGetModifiers = Method(env, r.fieldClass, "getModifiers", "()I");
  r.throwableGetMessage = Method(env, r.throwableClass, "getMessage", "()Ljava/lang/String;");
  r.objectToString = Method(env, r.objectClass, "toString", "()Ljava/lang/String;");
  r.integerValueOf = Method(env, r.integerClass, "valueOf", "(I)Ljava/lang/Integer;", true);
  r.longValueOf = Method(env, r.longClass, "valueOf", "(J)Ljava/lang/Long;", true);
  r.doubleValueOf = Method(env, r.doubleClass, "valueOf", "(D)Ljava/lang/Double;", true);
  r.booleanValueOf = Method(env, r.booleanClass, "valueOf", "(Z)Ljava/lang/Boolean;", true);
  // Looked up on Number, so one id works for Integer, Long, Double and the other numeric boxes by
  // virtual dispatch. Boolean and Character are not Numbers and need ids of their own.
  r.intValue = Method(env, r.numberClass, "intValue", "()I");
  r.longValue = Method(env, r.numberClass, "longValue", "()J");
  r.doubleValue = Method(env, r.numberClass, "doubleValue", "()D");
  r.booleanValue = Method(env, r.booleanClass, "booleanValue", "()Z");
  r.shortValue = Method(env, r.numberClass, "shortValue", "()S");
  r.byteValue = Method(env, r.numberClass, "byteValue", "()B");
  r.floatValue = Method(env, r.numberClass, "floatValue", "()F");
  r.charValue = Method(env, r.characterClass, "charValue", "()C");
  r.proxyFactory = GlobalClass(env, "org/wrenfel/engine/NativeHandler");
  r.proxyCreate = Method(env, r.proxyFactory, "create", "(J[Ljava/lang/String;)Ljava/lang/Object;", true);
}

// Raises a C++ exception only; nothing becomes pending in the JVM, and the Java class name is just
// a label.
[[noreturn]] void ThrowJava(std::string javaClass, std::string message) {
  throw JavaException(std::move(javaClass), std::move(message));
}

void ThrowIfPending(JNIEnv* env) {
  jthrowable error = env->ExceptionOccurred();
  if (!error) return;
  // Has to come before the calls below, which may not be made with an exception pending. The local
  // reference keeps the throwable alive.
  env->ExceptionClear();
  std::string name = "java.lang.Throwable";
  std::string message;
  {
    jclass cls = env->GetObjectClass(error);
    name = ClassNameOf(env, cls);
    env->DeleteLocalRef(cls);
    auto text = static_cast<jstring>(env->CallObjectMethod(error, g_reflect.throwableGetMessage));
    // getMessage can be overridden and may itself throw; the original error is then reported
    // without a message.
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
    } else if (text) {
      message = ReadString(env, text).value_or("");
      env->DeleteLocalRef(text);
    }
  }
  env->DeleteLocalRef(error);
  throw JavaException(std::move(name), std::move(message));
}

// If the push fails, the constructor throws and the destructor never runs, so no frame of a caller
// is popped by mistake.
LocalFrame::LocalFrame(JNIEnv* env, jint capacity) : env_(env) {
  if (env->PushLocalFrame(capacity) != 0) {
    env->ExceptionClear();
    ThrowJava("java.lang.OutOfMemoryError", "no room for a local reference frame");
  }
}

jstring NewString(JNIEnv* env, const char* data, std::size_t size, bool terminated) {
  if (!data) return nullptr;
  // Plain ASCII without NUL is the same in modified UTF-8, which NewStringUTF takes directly.
  bool ascii = terminated;
  // Subtracting 1 folds both limits into one test: NUL wraps to 0xFF and 0x80 becomes 0x7F, both
  // refused, while 0x01 to 0x7F pass.
  for (std::size_t i = 0; ascii && i < size; ++i) ascii = static_cast<unsigned char>(data[i] - 1) < 0x7F;
  jstring s;
  if (ascii) {
    s = env->NewStringUTF(data);
  } else {
    auto units = ToUtf16(reinterpret_cast<const unsigned char*>(data), size);
    s = env->NewString(units.data(), static_cast<jsize>(units.size()));
  }
  if (!s) ThrowIfPending(env);  // only a failed allocation returns null
  return s;
}

std::optional<std::string> ReadString(JNIEnv* env, jstring s) {
  if (!s) return std::nullopt;
  jsize units = env->GetStringLength(s);
  // Modified UTF-8 takes at most three bytes a unit and never holds a NUL byte, so the end of the
  // region is where the first NUL is. It writes NUL as C0 80 and each surrogate as its own three
  // bytes (ED ...); only texts holding those take the UTF-16 road.
  std::string out(static_cast<std::size_t>(units) * 3 + 1, '\0');
  env->GetStringUTFRegion(s, 0, units, out.data());
  bool plain = true;
  std::size_t size = 0;
  for (; out[size] != '\0'; ++size) {
    auto b = static_cast<unsigned char>(out[size]);
    // 0xED also starts ordinary characters from U+D000 to U+D7FF; those merely take the slower
    // road, with the same result.
    if (b == 0xC0 || b == 0xED) plain = false;
  }
  if (plain) {
    out.resize(size);
    return out;
  }
  // An upper bound for the UTF-8 size: a surrogate pair shrinks from six bytes to four, NUL from
  // two to one.
  std::size_t bytes = size;
  const jchar* chars = env->GetStringChars(s, nullptr);
  std::string text;
  text.reserve(bytes);
  for (jsize i = 0; i < units; ++i) {
    char32_t c = chars[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
      // Joins a pair again: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    AppendUtf8(text, c);
  }
  env->ReleaseStringChars(s, chars);
  return text;
}

// Gives the dotted name. A failure yields "?" instead of going through ThrowIfPending, which calls
// this method and could recurse.
std::string ClassNameOf(JNIEnv* env, jclass cls) {
  auto name = static_cast<jstring>(env->CallObjectMethod(cls, g_reflect.classGetName));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return "?";
  }
  std::string out = ReadString(env, name).value_or("?");
  env->DeleteLocalRef(name);
  return out;
}

}  // namespace detail
}  // namespace engine::java

// Classes, objects, calls by name with Java's overload resolution, field reads and value
// conversion.
#include "engine/java/JavaObject.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/java/JavaError.h"
#include "engine/java/JavaValue.h"
#include "engine/java/JniSupport.h"
#include "engine/java/Jvm.h"

namespace engine::java {
namespace detail {

// Java types as the resolver sees them. String is kept apart from the other references because
// Invoke can turn such a result into text without checking its run-time class; arrays and box
// classes fall under Ref.
enum class PType : std::uint8_t { Void, Boolean, Byte, Char, Short, Int, Long, Float, Double, String, Ref };

bool IsPrimitive(PType t) { return t != PType::String && t != PType::Ref && t != PType::Void; }

// The one global reference behind a JavaObject, shared by its copies; the last copy to go deletes
// it. The class data is found on first use and kept here, so copies share that lookup too.
struct GlobalRef {
  jobject ref = nullptr;
  std::once_flag classOnce;
  std::shared_ptr<ClassData> cls;
  ~GlobalRef() {
    if (!ref) return;
    JNIEnv* env = nullptr;
    try {
      env = Jvm::Env();
    } catch (...) {
      // A destructor must not throw, so when no JNIEnv can be had the reference is left undeleted.
      return;
    }
    env->DeleteGlobalRef(ref);
  }
};

struct JavaType {
  PType kind = PType::Ref;
  jclass cls = nullptr;  // global; the parameter's class (also for primitives: int.class)
};

// One method from the class's reflected method list, with what overload resolution and the call
// itself need. Method entries point at it, so it has to stay where it is once the list is built.
struct Candidate {
  std::string name;
  bool isStatic = false;
  std::vector<JavaType> params;
  JavaType result;
  jmethodID id = nullptr;
};

// How one argument gets into its parameter's slot: copied or widened (Prim), wrapped in a box
// object (Box), made into a Java string (Text), passed as null (Null), passed as the reference it
// is (Ref), or read out of a box and widened (Unbox).
enum class Conv : std::uint8_t { Prim, Box, Text, Null, Ref, Unbox };

struct ArgPlan {
  Conv conv;
  PType target;  // the parameter's primitive type (Prim, Unbox) or the box's (Box)
};

// One resolved call shape. Entries are only ever added (to the front of a list that readers walk
// without a lock), so a cached lookup takes no lock.
struct MethodEntry {
  std::string name;
  bool isStatic;
  std::uint64_t kindKey;  // the argument kinds, one byte each (the first eight)
  std::vector<ArgKind> kinds;
  std::vector<jclass> objectClasses;  // global; the run-time classes of the Object arguments
  // Points into ClassData::candidates, which must therefore not change after it is built.
  const Candidate* method;
  std::vector<ArgPlan> plan;
  // True when an argument conversion or the result makes a local reference; InvokePrimitive then
  // leaves the call to Invoke.
  bool needsFrame;
  MethodEntry* next = nullptr;
};

struct FieldEntry {
  std::string name;
  bool isStatic;
  jfieldID id;
  PType type;
  FieldEntry* next = nullptr;
};

// What is known about one Java class, shared through the class map. Method and field entries
// collect here as they are resolved, so the first call of a shape costs reflection or overload
// resolution and later ones only a list walk.
struct ClassData {
  std::string name;
  jclass cls = nullptr;
  std::mutex mutex;  // guards building the candidate list and adding entries
  bool candidatesBuilt = false;
  std::vector<Candidate> candidates;
  // Heads of lists that are read without the mutex. A writer fills an entry, links it, and stores
  // the head with release order; readers load with acquire order and so see whole entries.
  std::atomic<MethodEntry*> methods{nullptr};
  std::atomic<FieldEntry*> fields{nullptr};
  std::atomic<jmethodID> constructor{nullptr};
};

namespace {
std::mutex g_classesMutex;
std::unordered_map<std::string, std::shared_ptr<ClassData>>& Classes() {
  // Allocated once and not destroyed, so class data stays usable while static objects are torn
  // down at exit.
  static auto* classes = new std::unordered_map<std::string, std::shared_ptr<ClassData>>();
  return *classes;
}

// Matches exact names only. Anything else is Ref, so "java.lang.Integer" and array classes are
// treated as plain references.
PType TypeFromName(const std::string& name) {
  static const std::pair<const char*, PType> kTypes[] = {
      {"void", PType::Void},     {"boolean", PType::Boolean},
      {"byte", PType::Byte},     {"char", PType::Char},
      {"short", PType::Short},   {"int", PType::Int},
      {"long", PType::Long},     {"float", PType::Float},
      {"double", PType::Double}, {"java.lang.String", PType::String}};
  for (const auto& [n, t] : kTypes)
    if (name == n) return t;
  return PType::Ref;
}

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::Int:
      return "int";
    case ArgKind::Long:
      return "long";
    case ArgKind::Double:
      return "double";
    case ArgKind::Bool:
      return "boolean";
    case ArgKind::Text:
      return "String";
    case ArgKind::Object:
      return "Object";
    case ArgKind::Null:
      return "null";
  }
  return "?";
}

JavaType TypeOf(JNIEnv* env, jclass cls) {
  JavaType t;
  t.kind = TypeFromName(ClassNameOf(env, cls));
  // The global reference keeps the class usable after the caller's local frame is popped.
  t.cls = static_cast<jclass>(env->NewGlobalRef(cls));
  return t;
}

// Rank of a primitive in the widening order; -1 for boolean (which widens to nothing).
int WideningRank(PType t) {
  // Short and char share a rank because neither widens to the other; Widens handles char apart.
  switch (t) {
    case PType::Byte:
      return 0;
    case PType::Short:
      return 1;
    case PType::Char:
      return 1;
    case PType::Int:
      return 2;
    case PType::Long:
      return 3;
    case PType::Float:
      return 4;
    case PType::Double:
      return 5;
    default:
      return -1;
  }
}

// Java's widening rules for primitives, equal types included. Int to long passes (2 to 3) and long
// to int does not; long to float passes too (3 to 4), though it can lose digits.
bool Widens(PType from, PType to) {
  if (from == to) return true;
  if (from == PType::Boolean || to == PType::Boolean) return false;
  // Rank alone would let byte (0) become char (1), which Java does not allow.
  if (to == PType::Char) return false;
  // From char only int and wider remain: asking for rank 2 or more keeps short out.
  if (from == PType::Char) return WideningRank(to) >= 2;
  if (from == PType::Short && to == PType::Byte) return false;
  return WideningRank(from) >= 0 && WideningRank(to) > WideningRank(from);
}

// Arguments carry only these four primitive kinds; byte, short, char and float occur as parameter,
// field and result types or inside boxes.
PType PrimitiveOfArg(ArgKind kind) {
  switch (kind) {
    case ArgKind::Int:
      return PType::Int;
    case ArgKind::Long:
      return PType::Long;
    case ArgKind::Double:
      return PType::Double;
    case ArgKind::Bool:
      return PType::Boolean;
    default:
      return PType::Void;
  }
}

jclass BoxClassOf(PType t) {
  switch (t) {
    case PType::Int:
      return R().integerClass;
    case PType::Long:
      return R().longClass;
    case PType::Double:
      return R().doubleClass;
    case PType::Boolean:
      return R().booleanClass;
    default:
      return nullptr;
  }
}

// The primitive that a box class holds, or Void.
PType UnboxedType(JNIEnv* env, jclass cls) {
  const Reflect& r = R();
  if (env->IsSameObject(cls, r.integerClass)) return PType::Int;
  if (env->IsSameObject(cls, r.longClass)) return PType::Long;
  if (env->IsSameObject(cls, r.doubleClass)) return PType::Double;
  if (env->IsSameObject(cls, r.booleanClass)) return PType::Boolean;
  if (env->IsSameObject(cls, r.shortClass)) return PType::Short;
  if (env->IsSameObject(cls, r.byteClass)) return PType::Byte;
  if (env->IsSameObject(cls, r.floatClass)) return PType::Float;
  if (env->IsSameObject(cls, r.characterClass)) return PType::Char;
  return PType::Void;
}

// Whether an argument fits a parameter; boxing says whether boxing and unboxing may be used.
bool Applicable(JNIEnv* env, ArgKind kind, jclass argClass, const JavaType& param, bool boxing,
                ArgPlan* plan) {
  // The plan is written only when the argument fits. With boxing off, a parameter of type Object
  // does not take an Int argument; with boxing on it does, by way of Integer.
  bool primParam = IsPrimitive(param.kind);
  switch (kind) {
    case ArgKind::Int:
    case ArgKind::Long:
    case ArgKind::Double:
    case ArgKind::Bool: {
      PType from = PrimitiveOfArg(kind);
      if (primParam) {
        if (!Widens(from, param.kind)) return false;
        *plan = {Conv::Prim, param.kind};
        return true;
      }
      if (!boxing || param.kind == PType::Void) return false;
      // The box has to fit the parameter as it is: an int goes to Integer, Number or Object, but
      // not to Long, since an Integer is not a Long.
      if (!env->IsAssignableFrom(BoxClassOf(from), param.cls)) return false;
      *plan = {Conv::Box, from};
      return true;
    }
    case ArgKind::Text:
      if (primParam || param.kind == PType::Void) return false;
      // A parameter of type Object or CharSequence takes text as well, not only String.
      if (!env->IsAssignableFrom(R().stringClass, param.cls)) return false;
      *plan = {Conv::Text, PType::String};
      return true;
    case ArgKind::Null:
      if (primParam || param.kind == PType::Void) return false;
      *plan = {Conv::Null, PType::Ref};
      return true;
    case ArgKind::Object:
      if (!primParam) {
        if (!env->IsAssignableFrom(argClass, param.cls)) return false;
        *plan = {Conv::Ref, PType::Ref};
        return true;
      }
      if (!boxing) return false;
      // Unboxing may be followed by widening: an Integer object fits a long parameter, while a
      // Long object does not fit an int.
      if (PType unboxed = UnboxedType(env, argClass); unboxed != PType::Void && Widens(unboxed, param.kind)) {
        *plan = {Conv::Unbox, param.kind};
        return true;
      }
      return false;
  }
  return false;
}

// m1's parameters are each the same as or a subtype of m2's.
bool AtLeastAsSpecific(JNIEnv* env, const Candidate& m1, const Candidate& m2) {
  // Both lists have the same length here, because Resolve compares only candidates that passed its
  // count check.
  for (std::size_t i = 0; i < m1.params.size(); ++i) {
    const JavaType& a = m1.params[i];
    const JavaType& b = m2.params[i];
    bool pa = IsPrimitive(a.kind), pb = IsPrimitive(b.kind);
    if (pa && pb) {
      if (!Widens(a.kind, b.kind)) return false;
    } else if (!pa && !pb) {
      if (!env->IsAssignableFrom(a.cls, b.cls)) return false;
    } else {
      // A primitive and a reference are not ordered either way, so such a pair of parameters
      // cannot make one method the winner.
      return false;
    }
  }
  return true;
}

// Reads the class's whole method list by reflection, with data.mutex held by Resolve. The Java
// calls are followed by Check because a pending exception must not meet the next JNI call.
void BuildCandidates(JNIEnv* env, ClassData& data) {
  const Reflect& r = R();
  LocalFrame frame(env, 64);
  auto methods = static_cast<jobjectArray>(env->CallObjectMethod(data.cls, r.classGetMethods));
  Check(env);
  jsize n = env->GetArrayLength(methods);
  data.candidates.reserve(static_cast<std::size_t>(n));
  for (jsize i = 0; i < n; ++i) {
    // A frame per method frees its local references each round; a class with hundreds of methods
    // would otherwise pile them up.
    LocalFrame inner(env, 32);
    jobject method = env->GetObjectArrayElement(methods, i);
    Candidate c;
    auto name = static_cast<jstring>(env->CallObjectMethod(method, r.methodGetName));
    Check(env);
    c.name = ReadString(env, name).value_or("");
    jint modifiers = env->CallIntMethod(method, r.methodGetModifiers);
    Check(env);
    c.isStatic = (modifiers & 0x0008) != 0;
    auto params = static_cast<jobjectArray>(env->CallObjectMethod(method, r.methodGetParameterTypes));
    Check(env);
    jsize count = env->GetArrayLength(params);
    for (jsize k = 0; k < count; ++k) {
      auto p = static_cast<jclass>(env->GetObjectArrayElement(params, k));
      c.params.push_back(TypeOf(env, p));
      env->DeleteLocalRef(p);
    }
    auto result = static_cast<jclass>(env->CallObjectMethod(method, r.methodGetReturnType));
    Check(env);
    c.result = TypeOf(env, result);
    c.id = env->FromReflectedMethod(method);
    Check(env);
    data.candidates.push_back(std::move(c));
  }
  data.candidatesBuilt = true;
}

// Text for errors, such as "static max(int, long) in java.lang.Math"; it shows argument kinds, not
// the run-time classes of objects.
std::string Describe(const ClassData& data, std::string_view name, bool isStatic, const JavaArg* args,
                     std::size_t count) {
  std::string text = std::string(isStatic ? "static " : "") + std::string(name) + "(";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ", ";
    text += ArgKindName(args[i].Kind());
  }
  return text + ") in " + data.name;
}

std::uint64_t KindKey(const JavaArg* args, std::size_t count) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < count && i < 8; ++i)
    key |= (static_cast<std::uint64_t>(args[i].Kind()) + 1) << (8 * i);
  return key;
}

// Picks the overload in two passes, like Java: first without boxing, then with it, and the second
// runs only when the first finds nothing. With f(long) and f(Object), an Int argument goes to
// f(long), although Object would accept its box. Parameter counts have to match exactly, so a
// varargs method needs its array as one argument.
MethodEntry* Resolve(JNIEnv* env, ClassData& data, std::string_view name, bool isStatic, const JavaArg* args,
                     std::size_t count, const jclass* argClasses) {
  std::lock_guard lock(data.mutex);
  if (!data.candidatesBuilt) BuildCandidates(env, data);
  std::vector<std::pair<const Candidate*, std::vector<ArgPlan>>> applicable;
  for (bool boxing : {false, true}) {
    for (const Candidate& c : data.candidates) {
      if (c.name != name || c.isStatic != isStatic || c.params.size() != count) continue;
      std::vector<ArgPlan> plan(count);
      bool ok = true;
      for (std::size_t i = 0; ok && i < count; ++i)
        ok = Applicable(env, args[i].Kind(), argClasses[i], c.params[i], boxing, &plan[i]);
      if (ok) applicable.emplace_back(&c, std::move(plan));
    }
    if (!applicable.empty()) break;
  }
  if (applicable.empty())
    ThrowJava("java.lang.NoSuchMethodError",
              "no applicable method " + Describe(data, name, isStatic, args, count));
  // The most specific: at least as specific as every other (inherited copies of one signature
  // count as the same method).
  const std::pair<const Candidate*, std::vector<ArgPlan>>* best = nullptr;
  // With f(long) and f(double), an Int argument fits both; long widens to double but not back, so
  // f(long) wins. A null for f(String) and f(Integer) leaves no winner, and the call is reported
  // as ambiguous. Of equal parameter lists the first one listed is kept.
  for (const auto& a : applicable) {
    bool beatsAll = true;
    for (const auto& b : applicable)
      if (&a != &b && !AtLeastAsSpecific(env, *a.first, *b.first)) beatsAll = false;
    if (!beatsAll) continue;
    if (best && !AtLeastAsSpecific(env, *best->first, *a.first)) best = nullptr;
    if (!best) best = &a;
  }
  if (!best)
    ThrowJava("java.lang.NoSuchMethodError", "ambiguous call " + Describe(data, name, isStatic, args, count));

  auto* entry = new MethodEntry{std::string(name), isStatic, KindKey(args, count), {}, {}, best->first,
                                best->second,      false};
  for (std::size_t i = 0; i < count; ++i) {
    entry->kinds.push_back(args[i].Kind());
    // The class reference from Lookup is local; the entry outlives it and needs a global one.
    if (args[i].Kind() == ArgKind::Object)
      entry->objectClasses.push_back(static_cast<jclass>(env->NewGlobalRef(argClasses[i])));
    Conv conv = entry->plan[i].conv;
    if (conv == Conv::Box || conv == Conv::Text || conv == Conv::Unbox) entry->needsFrame = true;
  }
  PType result = best->first->result.kind;
  if (result == PType::String || result == PType::Ref) entry->needsFrame = true;
  // Linked before it is published: a reader that gets the new head must find the rest of the list
  // behind it.
  entry->next = data.methods.load(std::memory_order_acquire);
  data.methods.store(entry, std::memory_order_release);
  return entry;
}

// The cached entry for this call shape, resolving it on first use. The classes of Object
// arguments are local references kept in refs.
MethodEntry* Lookup(JNIEnv* env, ClassData& data, std::string_view name, bool isStatic, const JavaArg* args,
                    std::size_t count, LocalRefs& refs) {
  jclass small[8] = {};
  std::vector<jclass> many;
  jclass* argClasses = small;
  if (count > 8) many.resize(count, nullptr), argClasses = many.data();
  for (std::size_t i = 0; i < count; ++i)
    if (args[i].Kind() == ArgKind::Object) argClasses[i] = refs.Add(env->GetObjectClass(args[i].Object()));
  for (MethodEntry* e = data.methods.load(std::memory_order_acquire); e; e = e->next) {
    // Object arguments match by exact run-time class, so passing a subclass of an earlier argument
    // resolves a new entry; the subclass may select another overload.
    if (e->isStatic != isStatic || e->kinds.size() != count || e->name != name) continue;
    bool same = true;
    // o counts Object arguments only, since objectClasses has no slot for the others: for (int,
    // object) the object is at i = 1 but o = 0.
    for (std::size_t i = 0, o = 0; same && i < count; ++i) {
      if (e->kinds[i] != args[i].Kind())
        same = false;
      else if (args[i].Kind() == ArgKind::Object)
        same = env->IsSameObject(e->objectClasses[o++], argClasses[i]);
    }
    if (same) return e;
  }
  return Resolve(env, data, name, isStatic, args, count, argClasses);
}

// Calls the box class's static valueOf. The four cases are the primitive kinds an argument can
// have; the result is a local reference that the caller has to release or hand to refs.
jobject Box(JNIEnv* env, PType type, const jvalue& v) {
  const Reflect& r = R();
  jobject boxed = nullptr;
  switch (type) {
    case PType::Int:
      boxed = env->CallStaticObjectMethod(r.integerClass, r.integerValueOf, v.i);
      break;
    case PType::Long:
      boxed = env->CallStaticObjectMethod(r.longClass, r.longValueOf, v.j);
      break;
    case PType::Double:
      boxed = env->CallStaticObjectMethod(r.doubleClass, r.doubleValueOf, v.d);
      break;
    case PType::Boolean:
      boxed = env->CallStaticObjectMethod(r.booleanClass, r.booleanValueOf, v.z);
      break;
    default:
      break;
  }
  Check(env);
  return boxed;
}

// Asks the box for the target type directly, so the box does the widening: longValue on an Integer
// holding 7 gives 7 as a long. The object must have the method that the target selects.
jvalue Unbox(JNIEnv* env, jobject obj, PType target) {
  const Reflect& r = R();
  jvalue v{};
  switch (target) {
    case PType::Boolean:
      v.z = env->CallBooleanMethod(obj, r.booleanValue);
      break;
    case PType::Char:
      v.c = env->CallCharMethod(obj, r.charValue);
      break;
    case PType::Byte:
      v.b = env->CallByteMethod(obj, r.byteValue);
      break;
    case PType::Short:
      v.s = env->CallShortMethod(obj, r.shortValue);
      break;
    case PType::Int:
      v.i = env->CallIntMethod(obj, r.intValue);
      break;
    case PType::Long:
      v.j = env->CallLongMethod(obj, r.longValue);
      break;
    case PType::Float:
      v.f = env->CallFloatMethod(obj, r.floatValue);
      break;
    case PType::Double:
      v.d = env->CallDoubleMethod(obj, r.doubleValue);
      break;
    default:
      break;
  }
  Check(env);
  return v;
}

// A char argument unboxed from a Character may be widened to int and beyond.
jvalue WidenChar(jvalue v, PType target) {
  // Needed because Character is not a Number and offers charValue only; 'A' for an int parameter
  // becomes 65.
  jvalue out{};
  switch (target) {
    case PType::Int:
      out.i = v.c;
      break;
    case PType::Long:
      out.j = v.c;
      break;
    case PType::Float:
      out.f = v.c;
      break;
    case PType::Double:
      out.d = v.c;
      break;
    default:
      out = v;
  }
  return out;
}

// Carries out the entry's plan, one slot of out per argument. A jvalue is a union, so each value
// must be written to the member of the parameter's type: an int for a long parameter goes through
// j, since writing i would leave part of the long unset.
void Convert(JNIEnv* env, const MethodEntry& e, const JavaArg* args, jvalue* out, LocalRefs& refs) {
  for (std::size_t i = 0; i < e.plan.size(); ++i) {
    const JavaArg& a = args[i];
    const ArgPlan& p = e.plan[i];
    switch (p.conv) {
      case Conv::Prim: {
        const jvalue& v = a.Primitive();
        switch (a.Kind()) {
          case ArgKind::Int:
            if (p.target == PType::Int)
              out[i].i = v.i;
            else if (p.target == PType::Long)
              out[i].j = v.i;
            else if (p.target == PType::Float)
              out[i].f = static_cast<float>(v.i);
            else
              out[i].d = v.i;
            break;
          case ArgKind::Long:
            if (p.target == PType::Long)
              out[i].j = v.j;
            else if (p.target == PType::Float)
              out[i].f = static_cast<float>(v.j);
            else
              out[i].d = static_cast<double>(v.j);
            break;
          case ArgKind::Double:
            out[i].d = v.d;
            break;
          case ArgKind::Bool:
            out[i].z = v.z;
            break;
          default:
            break;
        }
        break;
      }
      case Conv::Box:
        out[i].l = refs.Add(Box(env, p.target, a.Primitive()));
        break;
      case Conv::Text:
        out[i].l = a.IsNullText()
                       ? nullptr
                       : refs.Add(NewString(env, a.Text().data(), a.Text().size(), a.TextIsTerminated()));
        break;
      case Conv::Null:
        out[i].l = nullptr;
        break;
      case Conv::Ref:
        out[i].l = a.Object();
        break;
      case Conv::Unbox: {
        jclass cls = env->GetObjectClass(a.Object());
        // The plan names the parameter's type but not the box's, so the class is looked up again
        // to tell a Character from the number boxes.
        PType held = UnboxedType(env, cls);
        env->DeleteLocalRef(cls);
        jvalue v = Unbox(env, a.Object(), held == PType::Char ? PType::Char : p.target);
        out[i] = held == PType::Char ? WidenChar(v, p.target) : v;
        break;
      }
    }
  }
}

// Calls the method and returns its raw result; references are local.
jvalue CallRaw(JNIEnv* env, jclass cls, jobject target, const MethodEntry& e, const jvalue* argv) {
  jvalue v{};
  jmethodID id = e.method->id;
  bool s = e.isStatic;
  // JNI has one call function per result type, so the declared result type picks it. Instance
  // calls dispatch on the object's own class, so an override in a subclass runs; cls matters for
  // static calls only.
  switch (e.method->result.kind) {
    case PType::Void:
      s ? env->CallStaticVoidMethodA(cls, id, argv) : env->CallVoidMethodA(target, id, argv);
      break;
    case PType::Boolean:
      v.z = s ? env->CallStaticBooleanMethodA(cls, id, argv) : env->CallBooleanMethodA(target, id, argv);
      break;
    case PType::Byte:
      v.b = s ? env->CallStaticByteMethodA(cls, id, argv) : env->CallByteMethodA(target, id, argv);
      break;
    case PType::Char:
      v.c = s ? env->CallStaticCharMethodA(cls, id, argv) : env->CallCharMethodA(target, id, argv);
      break;
    case PType::Short:
      v.s = s ? env->CallStaticShortMethodA(cls, id, argv) : env->CallShortMethodA(target, id, argv);
      break;
    case PType::Int:
      v.i = s ? env->CallStaticIntMethodA(cls, id, argv) : env->CallIntMethodA(target, id, argv);
      break;
    case PType::Long:
      v.j = s ? env->CallStaticLongMethodA(cls, id, argv) : env->CallLongMethodA(target, id, argv);
      break;
    case PType::Float:
      v.f = s ? env->CallStaticFloatMethodA(cls, id, argv) : env->CallFloatMethodA(target, id, argv);
      break;
    case PType::Double:
      v.d = s ? env->CallStaticDoubleMethodA(cls, id, argv) : env->CallDoubleMethodA(target, id, argv);
      break;
    case PType::String:
    case PType::Ref:
      v.l = s ? env->CallStaticObjectMethodA(cls, id, argv) : env->CallObjectMethodA(target, id, argv);
      break;
  }
  Check(env);
  return v;
}

const char* PTypeName(PType t) {
  switch (t) {
    case PType::Void:
      return "void";
    case PType::Boolean:
      return "boolean";
    case PType::Byte:
      return "byte";
    case PType::Char:
      return "char";
    case PType::Short:
      return "short";
    case PType::Int:
      return "int";
    case PType::Long:
      return "long";
    case PType::Float:
      return "float";
    case PType::Double:
      return "double";
    case PType::String:
      return "String";
    case PType::Ref:
      return "Object";
  }
  return "?";
}

// The name of a call for an error text, made only when the error happens.
template <class F>
std::string Named(F&& what) {
  if constexpr (std::is_invocable_v<F>)
    return what();
  else
    return std::string(what);
}

// A primitive result as the caller wants it, widening where Java would.
template <class What>
jvalue PrimitiveAs(PType from, const jvalue& v, ResultKind want, What&& what) {
  // Widens but does not narrow: a long result asked for as int throws ClassCastException even when
  // the value would fit, and a boolean converts to no number.
  jvalue out{};
  auto fail = [&]() -> jvalue {
    ThrowJava("java.lang.ClassCastException", Named(what) + " returns " + PTypeName(from));
  };
  std::int64_t integral = 0;
  bool isIntegral = true;
  switch (from) {
    case PType::Byte:
      integral = v.b;
      break;
    case PType::Char:
      integral = v.c;
      break;
    case PType::Short:
      integral = v.s;
      break;
    case PType::Int:
      integral = v.i;
      break;
    case PType::Long:
      integral = v.j;
      break;
    default:
      isIntegral = false;
  }
  switch (want) {
    case ResultKind::Void:
      return out;
    case ResultKind::Bool:
      if (from != PType::Boolean) return fail();
      out.z = v.z;
      return out;
    case ResultKind::Int:
      if (!isIntegral || from == PType::Long) return fail();
      out.i = static_cast<jint>(integral);
      return out;
    case ResultKind::Long:
      if (!isIntegral) return fail();
      out.j = integral;
      return out;
    case ResultKind::Double:
      if (isIntegral)
        out.d = static_cast<double>(integral);
      else if (from == PType::Float)
        out.d = v.f;
      else if (from == PType::Double)
        out.d = v.d;
      else
        return fail();
      return out;
    default:
      return fail();
  }
}

}  // namespace

// A Java reference as a value: a String as text, a box as its primitive when unbox is set, a
// null as Null, anything else as an object.
JavaValue ValueFromReference(JNIEnv* env, jobject obj, bool unbox) {
  // The result does not depend on obj: text is copied and an object gets a global reference of its
  // own, so the caller may release obj afterwards.
  if (!obj) return JavaValue::NullReference();
  const Reflect& r = R();
  if (env->IsInstanceOf(obj, r.stringClass))
    return JavaValue::Storage{ReadString(env, static_cast<jstring>(obj)).value_or("")};
  if (unbox) {
    jclass cls = env->GetObjectClass(obj);
    PType held = UnboxedType(env, cls);
    env->DeleteLocalRef(cls);
    switch (held) {
      case PType::Boolean:
        return JavaValue::Storage{Unbox(env, obj, PType::Boolean).z != JNI_FALSE};
      case PType::Byte:
      case PType::Short:
      case PType::Char:
      case PType::Int:
        return JavaValue::Storage{static_cast<std::int32_t>(Unbox(env, obj, PType::Int).i)};
      case PType::Long:
        return JavaValue::Storage{static_cast<std::int64_t>(Unbox(env, obj, PType::Long).j)};
      case PType::Float:
      case PType::Double:
        return JavaValue::Storage{Unbox(env, obj, PType::Double).d};
      default:
        break;
    }
  }
  return JavaValue::Storage{JavaObject::FromLocal(obj)};
}

// Returns the shared data for a class name, binding it on first use. With known set, that class is
// used and FindClass is skipped; the caller keeps its own local reference.
std::shared_ptr<ClassData> ClassByName(JNIEnv* env, const std::string& dotted, jclass known) {
  {
    std::lock_guard lock(g_classesMutex);
    if (auto it = Classes().find(dotted); it != Classes().end()) return it->second;
  }
  jclass local = known;
  if (!local) {
    std::string slashed = dotted;
    // FindClass wants "java/util/List" where callers write "java.util.List".
    std::replace(slashed.begin(), slashed.end(), '.', '/');
    local = env->FindClass(slashed.c_str());
    if (!local) {
      // The pending Java exception has to go before other JNI calls are made; the caller gets one
      // that names the class.
      env->ExceptionClear();
      ThrowJava("java.lang.NoClassDefFoundError", dotted);
    }
  }
  auto data = std::make_shared<ClassData>();
  data->name = dotted;
  data->cls = static_cast<jclass>(env->NewGlobalRef(local));
  if (!known) env->DeleteLocalRef(local);
  // The map was unlocked during FindClass, which may load classes and take long, so the name can
  // be there by now. emplace then keeps the existing entry, and that one is returned.
  std::lock_guard lock(g_classesMutex);
  auto [it, added] = Classes().emplace(dotted, data);
  if (!added) env->DeleteGlobalRef(data->cls);  // another thread bound the class first
  return it->second;
}

}  // namespace detail

using detail::ClassData;
using detail::PType;

// --- JavaObject ------------------------------------------------------------------------------

JavaObject JavaObject::FromLocal(jobject obj) {
  JavaObject out;
  if (!obj) return out;
  JNIEnv* env = Jvm::Env();
  // The holder is made first, so a failed allocation cannot leave a global reference that nobody
  // deletes.
  out.ref_ = std::make_shared<detail::GlobalRef>();
  out.ref_->ref = env->NewGlobalRef(obj);
  return out;
}

jobject JavaObject::Raw() const { return ref_ ? ref_->ref : nullptr; }

JavaClass JavaObject::Class() const {
  if (!ref_) detail::ThrowJava("java.lang.NullPointerException", "a call on a null Java object");
  // Runs once for all copies of the object, also across threads; if it throws, the flag stays
  // unset and the next call tries again.
  std::call_once(ref_->classOnce, [this] {
    JNIEnv* env = Jvm::Env();
    detail::LocalFrame frame(env, 4);
    jclass cls = env->GetObjectClass(ref_->ref);
    ref_->cls = detail::ClassByName(env, detail::ClassNameOf(env, cls), cls);
  });
  JavaClass out;
  out.data_ = ref_->cls;
  return out;
}

std::string JavaObject::ToString() const {
  if (!ref_) return "null";
  JNIEnv* env = Jvm::Env();
  detail::LocalFrame frame(env, 4);
  auto s = static_cast<jstring>(env->CallObjectMethod(ref_->ref, detail::R().objectToString));
  detail::Check(env);
  return detail::ReadString(env, s).value_or("null");
}

// Compares identity, as == does in Java, not equals. Two handles of one object may differ as
// pointers, so JNI has to compare them. Two nulls count as the same.
bool JavaObject::SameAs(const JavaObject& other) const {
  if (IsNull() || other.IsNull()) return IsNull() == other.IsNull();
  return Jvm::Env()->IsSameObject(Raw(), other.Raw());
}

// --- JavaClass -------------------------------------------------------------------------------

JavaClass JavaClass::Find(std::string_view name) {
  JNIEnv* env = Jvm::Env();
  JavaClass out;
  out.data_ = detail::ClassByName(env, std::string(name), nullptr);
  return out;
}

const std::string& JavaClass::Name() const {
  static const std::string kNone;
  return data_ ? data_->name : kNone;
}

jclass JavaClass::Raw() const { return data_ ? data_->cls : nullptr; }

JavaObject JavaClass::New() const {
  if (!data_) detail::ThrowJava("java.lang.NullPointerException", "no class");
  JNIEnv* env = Jvm::Env();
  // Threads that race here look up the same constructor and store the same ID, so no lock is
  // taken.
  jmethodID constructor = data_->constructor.load();
  if (!constructor) {
    constructor = env->GetMethodID(data_->cls, "<init>", "()V");
    if (!constructor) {
      env->ExceptionClear();
      detail::ThrowJava("java.lang.NoSuchMethodError", "no constructor without arguments in " + data_->name);
    }
    data_->constructor.store(constructor);
  }
  detail::LocalFrame frame(env, 4);
  jobject obj = env->NewObject(data_->cls, constructor);
  detail::Check(env);
  // FromLocal takes its global reference before the frame is popped and obj becomes invalid.
  return JavaObject::FromLocal(obj);
}

// Calls a method whose result is wanted as a primitive; a null target means a static call. A call
// without Object arguments, whose method needs no references either, skips JavaValue altogether;
// the others go through Invoke and are converted at the end.
jvalue JavaClass::InvokePrimitive(jobject target, std::string_view method, const JavaArg* args,
                                  std::size_t count, ResultKind want) const {
  if (!data_) detail::ThrowJava("java.lang.NullPointerException", "no class");
  JNIEnv* env = Jvm::Env();
  bool hasObjects = false;
  for (std::size_t i = 0; i < count; ++i) hasObjects |= args[i].Kind() == ArgKind::Object;
  if (!hasObjects) {
    // The fast path: no local reference unless the chosen method needs one.
    detail::LocalRefs refs(env);
    detail::MethodEntry* e = detail::Lookup(env, *data_, method, target == nullptr, args, count, refs);
    if (!e->needsFrame) {
      jvalue argv[8];
      std::vector<jvalue> many;
      jvalue* out = argv;
      if (count > 8) many.resize(count), out = many.data();
      detail::Convert(env, *e, args, out, refs);
      jvalue v = detail::CallRaw(env, data_->cls, target, *e, out);
      return detail::PrimitiveAs(e->method->result.kind, v, want,
                                 [&] { return data_->name + "." + e->name; });
    }
  }
  // Asking for Any lets a box come back as its value: a method returning Integer 5, wanted as
  // long, gives an int value that AsLong widens. A null result makes the accessor throw, as null
  // is no number or boolean.
  JavaValue v =
      Invoke(target, method, args, count, want == ResultKind::Void ? ResultKind::Void : ResultKind::Any);
  jvalue out{};
  switch (want) {
    case ResultKind::Bool:
      out.z = v.AsBool() ? JNI_TRUE : JNI_FALSE;
      break;
    case ResultKind::Int:
      out.i = v.AsInt();
      break;
    case ResultKind::Long:
      out.j = v.AsLong();
      break;
    case ResultKind::Double:
      out.d = v.AsDouble();
      break;
    default:
      break;
  }
  return out;
}

JavaValue JavaClass::Invoke(jobject target, std::string_view method, const JavaArg* args, std::size_t count,
                            ResultKind want) const {
  if (!data_) detail::ThrowJava("java.lang.NullPointerException", "no class");
  JNIEnv* env = Jvm::Env();
  // A call makes a reference per argument at most; many arguments get a frame of their own.
  std::optional<detail::LocalFrame> frame;
  // Ten arguments get room for 28 references. The frame is declared before refs, so refs is
  // destroyed first, while its references are still valid.
  if (count > 6) frame.emplace(env, static_cast<jint>(8 + 2 * count));
  detail::LocalRefs refs(env);
  detail::MethodEntry* e = detail::Lookup(env, *data_, method, target == nullptr, args, count, refs);
  jvalue small[8];
  std::vector<jvalue> many;
  jvalue* argv = small;
  if (count > 8) many.resize(count), argv = many.data();
  detail::Convert(env, *e, args, argv, refs);
  jvalue v = detail::CallRaw(env, data_->cls, target, *e, argv);
  if (e->method->result.kind == PType::String || e->method->result.kind == PType::Ref) refs.Add(v.l);
  PType result = e->method->result.kind;
  auto what = [&] { return data_->name + "." + e->name; };
  if (result == PType::String || result == PType::Ref) {
    if (want == ResultKind::Void) return {};
    // Asked for as an object, a result stays as it is: no text, no unboxing, and null becomes an
    // empty JavaObject.
    if (want == ResultKind::Object) return JavaValue::Storage{JavaObject::FromLocal(v.l)};
    bool text = want == ResultKind::Text || want == ResultKind::OptionalText;
    if (result == PType::String && (text || want == ResultKind::Any)) {
      if (!v.l) return JavaValue::NullReference();
      return JavaValue::Storage{*detail::ReadString(env, static_cast<jstring>(v.l))};
    }
    // Here the object's own class decides: a method declared to return Object may still give text.
    // When text is wanted boxes are left alone, so an Integer ends in the exception below.
    JavaValue value = detail::ValueFromReference(env, v.l, !text);
    if (text && !value.IsText() && !value.IsNull())
      detail::ThrowJava("java.lang.ClassCastException", what() + " returns no String");
    return value;
  }
  // A result nobody wants is dropped. A void method may be asked for Any, which gives a void
  // value; any other wish throws.
  if (want == ResultKind::Void || result == PType::Void) {
    if (want != ResultKind::Void && want != ResultKind::Any)
      detail::ThrowJava("java.lang.ClassCastException", what() + " returns void");
    return {};
  }
  switch (want) {
    case ResultKind::Bool:
    case ResultKind::Int:
    case ResultKind::Long:
    case ResultKind::Double: {
      jvalue p = detail::PrimitiveAs(result, v, want, what());
      if (want == ResultKind::Bool) return JavaValue::Storage{p.z != JNI_FALSE};
      if (want == ResultKind::Int) return JavaValue::Storage{static_cast<std::int32_t>(p.i)};
      if (want == ResultKind::Long) return JavaValue::Storage{static_cast<std::int64_t>(p.j)};
      return JavaValue::Storage{p.d};
    }
    case ResultKind::Any:
      switch (result) {
        case PType::Boolean:
          return JavaValue::Storage{v.z != JNI_FALSE};
        case PType::Long:
          return JavaValue::Storage{static_cast<std::int64_t>(v.j)};
        case PType::Float:
          return JavaValue::Storage{static_cast<double>(v.f)};
        case PType::Double:
          return JavaValue::Storage{v.d};
        // Byte, char, short and int all come out as int. PrimitiveAs reads the right union member,
        // and its 64-bit result fits back into 32 bits for these types.
        default:
          return JavaValue::Storage{
              static_cast<std::int32_t>(detail::PrimitiveAs(result, v, ResultKind::Long, what()).j)};
      }
    default:
      // Primitives are not boxed for a caller who wants an object or text.
      detail::ThrowJava("java.lang.ClassCastException", what() + " returns " + detail::PTypeName(result));
  }
}

// Reads a public field, a static one when target is null. The first read of a name finds the field
// by reflection and caches its ID and type.
JavaValue JavaClass::ReadField(jobject target, std::string_view name, ResultKind want) const {
  if (!data_) detail::ThrowJava("java.lang.NullPointerException", "no class");
  JNIEnv* env = Jvm::Env();
  bool isStatic = target == nullptr;
  detail::FieldEntry* f = nullptr;
  for (detail::FieldEntry* e = data_->fields.load(std::memory_order_acquire); e; e = e->next)
    if (e->isStatic == isStatic && e->name == name) f = e;
  detail::LocalFrame frame(env, 8);
  if (!f) {
    std::lock_guard lock(data_->mutex);
    std::string fieldName(name);
    jstring jname = detail::NewString(env, fieldName.c_str(), fieldName.size(), true);
    // Reflection needs only the name, where JNI's GetFieldID would want the type's signature,
    // which the caller does not give.
    jobject field = env->CallObjectMethod(data_->cls, detail::R().classGetField, jname);
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      detail::ThrowJava("java.lang.NoSuchFieldError", "no public field " + fieldName + " in " + data_->name);
    }
    jint modifiers = env->CallIntMethod(field, detail::R().fieldGetModifiers);
    detail::Check(env);
    // A field ID may be used only with the JNI functions of its own kind, so a static field asked
    // for through an object is refused, and so is the reverse.
    if (((modifiers & 0x0008) != 0) != isStatic)
      detail::ThrowJava("java.lang.NoSuchFieldError",
                        std::string(isStatic ? "no static field " : "no instance field ") + fieldName +
                            " in " + data_->name);
    auto type = static_cast<jclass>(env->CallObjectMethod(field, detail::R().fieldGetType));
    detail::Check(env);
    auto* entry = new detail::FieldEntry{fieldName, isStatic, env->FromReflectedField(field),
                                         detail::TypeFromName(detail::ClassNameOf(env, type))};
    entry->next = data_->fields.load(std::memory_order_acquire);
    data_->fields.store(entry, std::memory_order_release);
    f = entry;
  }
  jvalue v{};
  jclass cls = data_->cls;
  switch (f->type) {
    case PType::Boolean:
      v.z = isStatic ? env->GetStaticBooleanField(cls, f->id) : env->GetBooleanField(target, f->id);
      break;
    case PType::Byte:
      v.b = isStatic ? env->GetStaticByteField(cls, f->id) : env->GetByteField(target, f->id);
      break;
    case PType::Char:
      v.c = isStatic ? env->GetStaticCharField(cls, f->id) : env->GetCharField(target, f->id);
      break;
    case PType::Short:
      v.s = isStatic ? env->GetStaticShortField(cls, f->id) : env->GetShortField(target, f->id);
      break;
    case PType::Int:
      v.i = isStatic ? env->GetStaticIntField(cls, f->id) : env->GetIntField(target, f->id);
      break;
    case PType::Long:
      v.j = isStatic ? env->GetStaticLongField(cls, f->id) : env->GetLongField(target, f->id);
      break;
    case PType::Float:
      v.f = isStatic ? env->GetStaticFloatField(cls, f->id) : env->GetFloatField(target, f->id);
      break;
    case PType::Double:
      v.d = isStatic ? env->GetStaticDoubleField(cls, f->id) : env->GetDoubleField(target, f->id);
      break;
    default:
      v.l = isStatic ? env->GetStaticObjectField(cls, f->id) : env->GetObjectField(target, f->id);
      break;
  }
  detail::Check(env);
  std::string what = data_->name + "." + f->name;
  if (f->type == PType::String || f->type == PType::Ref) {
    if (want == ResultKind::Object) return JavaValue::Storage{JavaObject::FromLocal(v.l)};
    return detail::ValueFromReference(env, v.l, want != ResultKind::Text && want != ResultKind::OptionalText);
  }
  // want plays no part for primitive fields: the value keeps its own kind, with byte, char and
  // short as int and float as double, and the JavaValue accessors decide what converts.
  switch (f->type) {
    case PType::Boolean:
      return JavaValue::Storage{v.z != JNI_FALSE};
    case PType::Long:
      return JavaValue::Storage{static_cast<std::int64_t>(v.j)};
    case PType::Float:
      return JavaValue::Storage{static_cast<double>(v.f)};
    case PType::Double:
      return JavaValue::Storage{v.d};
    default:
      return JavaValue::Storage{
          static_cast<std::int32_t>(detail::PrimitiveAs(f->type, v, ResultKind::Long, what).j)};
  }
}

// --- JavaValue -------------------------------------------------------------------------------

namespace {
[[noreturn]] void Wrong(const JavaValue& v, const char* wanted) {
  detail::ThrowJava("java.lang.ClassCastException",
                    std::string("a ") + v.KindName() + " value is no " + wanted);
}
}  // namespace

bool JavaValue::AsBool() const {
  if (auto* b = std::get_if<bool>(&value_)) return *b;
  Wrong(*this, "boolean");
}
// A long is refused even when it is small, as in PrimitiveAs.
std::int32_t JavaValue::AsInt() const {
  if (auto* i = std::get_if<std::int32_t>(&value_)) return *i;
  Wrong(*this, "int");
}
// An int widens, as in Java; a double does not turn into a long.
std::int64_t JavaValue::AsLong() const {
  if (auto* i = std::get_if<std::int32_t>(&value_)) return *i;
  if (auto* j = std::get_if<std::int64_t>(&value_)) return *j;
  Wrong(*this, "long");
}
// A long beyond 2^53 may be rounded.
double JavaValue::AsDouble() const {
  if (auto* i = std::get_if<std::int32_t>(&value_)) return *i;
  if (auto* j = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*j);
  if (auto* d = std::get_if<double>(&value_)) return *d;
  Wrong(*this, "double");
}
// For a value that is being given up: the string is moved out without a copy. Null, void and the
// wrong kinds behave as in AsText.
std::optional<std::string> JavaValue::TakeText() && {
  if (auto* s = std::get_if<std::string>(&value_)) return std::move(*s);
  return AsText();
}
// Null and void give no text; a number is not formatted but throws.
std::optional<std::string> JavaValue::AsText() const {
  if (IsNull() || IsVoid()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&value_)) return *s;
  Wrong(*this, "String");
}
// A value held as text throws here; a Java String is kept as an object only when
// ResultKind::Object was asked for.
JavaObject JavaValue::AsObject() const {
  if (IsNull() || IsVoid()) return {};
  if (auto* o = std::get_if<JavaObject>(&value_)) return *o;
  Wrong(*this, "Java object");
}
const char* JavaValue::KindName() const {
  // Indexed by the variant's position, so the names must follow the order of its alternatives.
  static const char* const kNames[] = {"void", "null",   "boolean", "int",
                                       "long", "double", "String",  "Object"};
  return kNames[value_.index()];
}

}  // namespace engine::java

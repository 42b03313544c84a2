/*
 * Sends attribution events and purchases to static Java methods. Every operation takes its own
 * copy of the shared binding from Bound, which fills it under a mutex on first use, and calls Java
 * after the lock is released, or not at all when the class handle is null. Reset puts the binding
 * back to its initial state, so the next operation binds again.
 */
#include "sdkfacade/AppsflyerService.h"

#include <mutex>

#include "engine/core/ProcessState.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Player.h"
#include "sdkfacade/HandOff.h"

namespace Sdk {

namespace {

struct Binding {
  bool done = false;
  engine::java::JavaClass _cls;
  engine::java::JavaObject _activity;
};

std::mutex bindingMutex;
Binding binding;

// The binding, made on first use; _cls stays empty without a Java side.
Binding Bound() {
  std::lock_guard lock(bindingMutex);
  if (!binding.done) {
    // Set whether or not a Java side is found: a first call without one leaves the operations
    // without effect until Reset.
    binding.done = true;
    if (HandOff::JavaSideBound()) {
      binding._cls = engine::java::JavaClass::Find("com.zvk.appsflyer.AppsflyerService");
      binding._activity = engine::java::Player::CurrentActivity();
    }
  }
  // The copy is made while the lock is still held, so a Reset on another thread cannot change the
  // handles a caller is working with.
  return binding;
}

void Reset() {
  std::lock_guard lock(bindingMutex);
  binding = Binding{};
}

const engine::ProcessState::Holder holder{"Sdk::AppsflyerService", engine::ProcessState::Stage::System,
                                          &Reset};

}  // namespace

void AppsflyerService::SetCustomerIdAndLogSession(const std::string& cuid) {
  Binding b = Bound();
  if (!b._cls.IsNull()) b._cls.CallStatic("SetCustomerIdAndLogSession", b._activity, cuid);
}

void AppsflyerService::LogEvent(const std::string& eventName, const std::string& map) {
  Binding b = Bound();
  if (!b._cls.IsNull()) b._cls.CallStatic("LogEvent", b._activity, eventName, map);
}

void AppsflyerService::Purchase(double revenue, const std::string& currency, const std::string& productId) {
  Binding b = Bound();
  if (!b._cls.IsNull()) b._cls.CallStatic("Purchase", b._activity, revenue, currency, productId);
}

void AppsflyerService::Purchase(const std::string& revenue, const std::string& currency,
                                const std::string& productId) {
  Binding b = Bound();
  if (!b._cls.IsNull()) b._cls.CallStatic("Purchase", b._activity, revenue, currency, productId);
}

}  // namespace Sdk

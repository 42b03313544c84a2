#pragma once
// The base of both implementations of the backend services facade (FennickMobileServices).
// Class-wide operations only; main thread only.
#include "sdkbridge/FennickMobileBase.h"

class FennickMobileServicesBase {
 public:
  // The same members and values as FennickMobileBase::AdPosition; nothing uses it.
  using AdPosition = FennickMobileBase::AdPosition;

  // Creates the object "FennickMobileServices" with a FennickMobileServicesManger when no services
  // receiver is recorded. It never creates "FennickMobile": that is the bridge's own set-up.
  static void InitManager();

  // No request needs it: does nothing.
  static void InitializeServices() {}
};

/*
 * Creates the receiver's object when Instance() is null; once OnCreated has recorded it, further
 * calls do nothing.
 */
#include "sdkbridge/FennickMobileServicesBase.h"

#include "engine/core/Object.h"
#include "sdkbridge/FennickMobileServicesManger.h"

void FennickMobileServicesBase::InitManager() {
  if (FennickMobileServicesManger::Instance() == nullptr)
    engine::Object::Create("FennickMobileServices")->AddComponent<FennickMobileServicesManger>();
}

#pragma once
// The backend services facade through which the game modules reach the maker's backend game
// services (configuration, channel app version, sign-in, archive sync, heartbeat, scores and ranks,
// activities, announcements, feedback):
//
//   FennickMobileServicesManger::Instance()->ConfigSyncResponsesEvent += [](const std::string& reply) { ...
//   }; FennickMobileServices::_configSync("1.0.0", 0);
//
// Every request returns at once; its reply comes later as the services receiver's event, with the
// reply text unchanged. Like FennickMobile it is empty: an Android build derives it from
// FennickMobileServicesAndroid (one Java call per request), an editor build from
// FennickMobileServicesEditor (the account service over HTTP); callers link wrenfel_sdkbridge.
#if defined(WRENFEL_SDK_ANDROID)
#include "sdkbridge/FennickMobileServicesAndroid.h"
class FennickMobileServices : public FennickMobileServicesAndroid {};
#elif defined(WRENFEL_SDK_EDITOR)
#include "sdkbridge/FennickMobileServicesEditor.h"
class FennickMobileServices : public FennickMobileServicesEditor {};
#else
#error "Link wrenfel_sdkbridge (or one of its implementations) to choose the SDK bridge's implementation"
#endif

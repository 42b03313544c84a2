#pragma once
// The device-utilities facade: facts about the phone and two actions, answered at once.
//
//   std::string model = FennickMobileUtils::_GetModel();
//
// Empty, like FennickMobile: an editor build derives it from FennickMobileUtilsEditor (the base's
// fixed answers), an Android build from FennickMobileUtilsAndroid, which adds _GetLanguage and
// _hiedLoading.
#if defined(WRENFEL_SDK_ANDROID)
#include "sdkbridge/FennickMobileUtilsAndroid.h"
class FennickMobileUtils : public FennickMobileUtilsAndroid {};
#elif defined(WRENFEL_SDK_EDITOR)
#include "sdkbridge/FennickMobileUtilsBase.h"
// Nothing of its own: the base's answers stand in editor builds.
class FennickMobileUtilsEditor : public FennickMobileUtilsBase {};
class FennickMobileUtils : public FennickMobileUtilsEditor {};
#else
#error "Link wrenfel_sdkbridge (or one of its implementations) to choose the SDK bridge's implementation"
#endif

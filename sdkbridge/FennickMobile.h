#pragma once
// The SDK bridge facade through which the game modules reach the maker's Android SDK:
//
//   FennickMobile::InitializeSdk();
//   FennickMobile::_ShowRewardedVideoAd();
//
// It is empty: every operation is a class-wide operation of the implementation chosen when the
// app is built (docs/sdk-bridge.md). An Android build (the library wrenfel_sdkbridge_android)
// derives it from FennickMobileAndroid, an editor build (wrenfel_sdkbridge_editor) from
// FennickMobileEditor; callers link wrenfel_sdkbridge and never change.
#if defined(WRENFEL_SDK_ANDROID)
#include "sdkbridge/FennickMobileAndroid.h"
class FennickMobile : public FennickMobileAndroid {};
#elif defined(WRENFEL_SDK_EDITOR)
#include "sdkbridge/FennickMobileEditor.h"
class FennickMobile : public FennickMobileEditor {};
#else
#error "Link wrenfel_sdkbridge (or one of its implementations) to choose the SDK bridge's implementation"
#endif

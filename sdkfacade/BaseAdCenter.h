#pragma once
// The game SDK's ad centre. Instance() is the one centre of the process, an AndroidAdCenter made
// on first use (once, also when two threads ask first), which forwards each operation as one call
// on the Java ad centre com.zvk.sdkbase.BaseAdCenter, wrapping the caller's callback in an
// IJavaCallback; results reach the callback on the Java thread, unchanged.
//
// Where no Java side is bound (the editor, or no JVM in the process), the centre holds no Java
// objects: Init and CloseBannerAd do nothing, IsAdReady is false, and every callback gets
// (2, kNoJavaSide) on the main thread in the next frame.
#include <functional>
#include <memory>
#include <string>

#include "engine/java/JavaObject.h"

namespace Sdk {

using NativeCallback = std::function<void(int code, const std::string& text)>;

// The text of the failure that the centres answer without a Java side.
inline constexpr const char* kNoJavaSide = "the game SDK's Java side is not available";

class BaseAdCenter {
 public:
  virtual ~BaseAdCenter() = default;
  static std::shared_ptr<BaseAdCenter> Instance();

  virtual void Init() = 0;
  virtual void OpenRewardVideoAd(const std::string& adId, NativeCallback action) = 0;
  virtual void OpenInterstitialAd(const std::string& adId, NativeCallback action) = 0;
  virtual void OpenBannerAd(const std::string& adId, bool isBottom, NativeCallback action) = 0;
  virtual void CloseBannerAd() = 0;
  // Type 0 asks for a rewarded video.
  virtual bool IsAdReady(int type, const std::string& info) = 0;
};

class AndroidAdCenter final : public BaseAdCenter {
 public:
  void Init() override;
  void OpenRewardVideoAd(const std::string& adId, NativeCallback action) override;
  void OpenInterstitialAd(const std::string& adId, NativeCallback action) override;
  void OpenBannerAd(const std::string& adId, bool isBottom, NativeCallback action) override;
  void CloseBannerAd() override;
  bool IsAdReady(int type, const std::string& info) override;

 private:
  friend class BaseAdCenter;
  AndroidAdCenter();
  bool Bound() const { return !adCenterObj.IsNull(); }

  engine::java::JavaClass adCenterCls;
  engine::java::JavaObject adCenterObj;
  engine::java::JavaObject activity;
};

}  // namespace Sdk

#pragma once
// The game SDK's account centre: initialisation, sign-in, logout, the logout event, the exit
// query and named custom calls. Instance() is the one centre of the process, an AndroidGameCenter
// made on first use (once, also when two threads ask first), which forwards each operation as one
// call on the Java centre com.zvk.sdkbase.BaseGameCenter, wrapping the caller's callback in an
// IJavaCallback; results reach the callback on the Java thread, unchanged.
//
// Where no Java side is bound (the editor, or no JVM in the process): Logout and SetLogoutEvent
// do nothing, HasGameExit is false, and the callbacks of Init, Login and CallCustom get
// (2, kNoJavaSide) on the main thread in the next frame.
#include <memory>
#include <string>

#include "engine/java/JavaObject.h"
#include "sdkfacade/BaseAdCenter.h"

namespace Sdk {

class BaseGameCenter {
 public:
  virtual ~BaseGameCenter() = default;
  static std::shared_ptr<BaseGameCenter> Instance();

  virtual void Init(const std::string& info, NativeCallback action) = 0;
  virtual void Login(const std::string& info, NativeCallback action) = 0;
  virtual void Logout(const std::string& info) = 0;
  virtual void SetLogoutEvent(NativeCallback action) = 0;
  // info is not passed on: the Java query takes only the activity.
  virtual bool HasGameExit(const std::string& info) = 0;
  virtual void CallCustom(const std::string& method, const std::string& info, NativeCallback action) = 0;
};

class AndroidGameCenter final : public BaseGameCenter {
 public:
  void Init(const std::string& info, NativeCallback action) override;
  void Login(const std::string& info, NativeCallback action) override;
  void Logout(const std::string& info) override;
  void SetLogoutEvent(NativeCallback action) override;
  bool HasGameExit(const std::string& info) override;
  void CallCustom(const std::string& method, const std::string& info, NativeCallback action) override;

 private:
  friend class BaseGameCenter;
  AndroidGameCenter();
  bool Bound() const { return !_gameCenterObj.IsNull(); }

  engine::java::JavaObject _gameCenterObj;
  engine::java::JavaObject _activity;
};

}  // namespace Sdk

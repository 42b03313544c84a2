#pragma once
// The bridge's developer test screen. When its scene starts it logs the screen's metrics, fills the
// button list (ScroolTest) with one button per test, starts the SDK bridge with debug logging,
// subscribes a logging handler to the replies of the bridge and of the backend services, and asks
// for the advertising identifier. Each press runs one bridge or service operation with fixed test
// arguments; the replies come back as the receivers' events and are written to the engine console
// (read them with LogGUI). Every line is a plain console message.
//
// The screen checks nothing: failures arrive as events and are logged like any reply. Without a
// live button list the start stops with an error before the bridge starts, and nothing is
// subscribed. The subscriptions last as long as the component.
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "Utility/Event.h"
#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "engine/gui/GuiTypes.h"
#include "engine/gui/RgbImage.h"

class Ftest : public engine::Component {
 public:
  Ftest();

  // The button list's press handler: logs "ButtonBeClickEvent--" and the caption, then runs the
  // test whose caption equals btnName (ordinal); idx is not used.
  void ButtonBeClickEvent(int idx, const std::string& btnName);

  // The captions, in list order.
  std::vector<std::string> Captions() const;

  // Captures rect at the end of this frame on a task hosted by behaviour, writes it as
  // "<product name>_1111.png" in the data folder's "IMG" (replacing an earlier one) and then
  // calls outPath, when given, with the file's path. A failed write ends the task with an error
  // on the console; outPath is then not called.
  static void SaveScreenShot(engine::Component& behaviour, const engine::Rect& rect,
                             std::function<void(const std::string&)> outPath);
  // Waits for the end of the frame, then reads the screen inside rect (top left based) into a
  // 24-bit RGB image and hands it to outTextrue, when given.
  static engine::Task<> ScreenShot(engine::Rect rect,
                                   std::function<void(const engine::RgbImage&)> outTextrue);
  // Where SaveScreenShot writes.
  static std::string ScreenShotPath();

 protected:
  void OnStarted() override;

 private:
  void SubscribeReplies();

  // One field per button, set to its caption.
  std::string loadAppOpen;
  std::string showAppOpen;
  std::string loadInterstitialRewarded;
  std::string showInterstitialRewarded;
  std::string loadVideo;
  std::string showVideo;
  std::string loadInters;
  std::string showInters;
  std::string loadBanner;
  std::string shareFB;
  std::string gameCenterLogin;
  std::string sev_login;
  std::string sev_UploadScore;
  std::string sev_GetUserRank;
  std::string sev_HeartBeat;
  std::string sev_PayGetAppVersion;
  std::string sev_getActivitiesWithChannel;
  std::string sev_userSync;
  std::string sev_feedback;
  std::string sev_configSync;
  std::string sev_Serverinfo;
  std::string loadGame;
  std::string uploadGame;
  std::string deleGame;
  std::string loadAllGame;
  std::string resloveGame;

  std::vector<Wrenfel::ScopedConnection> subscriptions_;
};

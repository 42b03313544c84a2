/*
 * Drives a screen of test buttons whose captions double as command keys. At start it lays out the
 * list, connects the press handler, starts the bridge, subscribes to the replies and only then
 * sends the first request. A press arrives as a caption, is matched against the caption fields and
 * runs the bridge or service call of that branch. Answers come back separately through the events
 * of the two receivers, mostly as console lines with a fixed prefix. The connections are held in
 * subscriptions_, while screenshots run as a task that waits for the end of the frame.
 */
#include "devtools/Ftest.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "Log/Format.h"
#include "devtools/DevtoolsBuildSettings.h"
#include "devtools/ScroolTest.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Screen.h"
#include "engine/gui/Display.h"
#include "sdkbridge/FennickMobile.h"
#include "sdkbridge/FennickMobileManger.h"
#include "sdkbridge/FennickMobileServicesManger.h"

// The backend services facade comes with its own part of the bridge; a build without it keeps
// the service buttons, which then only say so.
#if __has_include("sdkbridge/FennickMobileServices.h")
#include "sdkbridge/FennickMobileServices.h"
// Puts the class name before the call: FTEST_SERVICE(_userHeartbeat()) becomes
// FennickMobileServices::_userHeartbeat().
#define FTEST_SERVICE(...) FennickMobileServices::__VA_ARGS__
#else
// The preprocessor drops the whole call, arguments included, so the buttons compile without the
// facade's declarations.
#define FTEST_SERVICE(...) NoServices()
#endif

namespace {

using Console = engine::Console;

// Shared by the score upload and the rank query, so that both address the same ranking.
const std::string kRankingId(DevtoolsBuildSettings::kTestRankingId);

// With the facade present nothing calls this; the attribute keeps the compiler quiet about it.
[[maybe_unused]] void NoServices() {
  Console::Warning("Ftest: the backend services facade is not part of this build; no request sent");
}

// The text form of one value of the rewarded-video dictionary; nothing for a missing value.
std::string ValueText(const nlohmann::json& value) {
  if (value.is_null()) return {};
  // Taken as plain text, since dump() would put quotes around it.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return Wrenfel::ToText(value.get<bool>());
  // Unsigned must be tested before integer: the library's is_number_integer() is also true for
  // unsigned values, and one above the signed 64-bit maximum would then come out negative.
  if (value.is_number_unsigned()) return Wrenfel::ToText(value.get<std::uint64_t>());
  if (value.is_number_integer()) return Wrenfel::ToText(value.get<std::int64_t>());
  if (value.is_number_float()) return Wrenfel::ToText(value.get<double>());
  // Arrays and objects end up here and are written as compact JSON.
  return value.dump();
}

}  // namespace

// ButtonBeClickEvent finds the test by comparing these texts, line breaks included, so no two may
// be equal: the later branch of a pair would never run. Changing a caption here changes button and
// key together.
Ftest::Ftest()
    : loadAppOpen("load\nApp Open"),
      showAppOpen("Show\nApp Open"),
      loadInterstitialRewarded("load\nInterstitialRewarded"),
      showInterstitialRewarded("show\nInterstitialRewarded"),
      loadVideo("load\nRewarded"),
      showVideo("Show\nRewarded Video"),
      loadInters("load\nInterstitial"),
      showInters("show\nInterstitial"),
      loadBanner("load\nbanner"),
      shareFB("shareFB\nimg"),
      gameCenterLogin("GameCenter 登录"),
      sev_login("Login"),
      sev_UploadScore("Upload\nScore"),
      sev_GetUserRank("Get\nUserRank"),
      sev_HeartBeat("Heart\nbeat"),
      sev_PayGetAppVersion("channel\nPayGetAppVersion"),
      sev_getActivitiesWithChannel("getActivitiesWithChannel"),
      sev_userSync("userSync"),
      sev_feedback("feedback"),
      sev_configSync("config\nSync"),
      sev_Serverinfo("Server\ninfo"),
      loadGame("load\ngame"),
      uploadGame("upload\ngame"),
      deleGame("dele\ngame"),
      loadAllGame("load all\ngame"),
      resloveGame("reslove\ngame") {}

// The order here is the order of the buttons. A new test needs a field, its caption in the
// constructor, an entry here and a branch in ButtonBeClickEvent; without the entry it gets no
// button.
std::vector<std::string> Ftest::Captions() const {
  return {loadAppOpen,
          showAppOpen,
          loadInterstitialRewarded,
          showInterstitialRewarded,
          loadVideo,
          showVideo,
          loadInters,
          showInters,
          loadBanner,
          shareFB,
          gameCenterLogin,
          sev_login,
          sev_UploadScore,
          sev_GetUserRank,
          sev_HeartBeat,
          sev_PayGetAppVersion,
          sev_getActivitiesWithChannel,
          sev_userSync,
          sev_feedback,
          sev_configSync,
          sev_Serverinfo,
          loadGame,
          uploadGame,
          deleGame,
          loadAllGame,
          resloveGame};
}

// The order matters: the list must exist before its press event is connected, and the reply
// handlers must be in place before anything is requested.
void Ftest::OnStarted() {
  const int w = engine::Screen::Width(), h = engine::Screen::Height();
  Console::Log("当前屏幕分辨率:" + engine::Screen::ResolutionText() + " ,屏幕宽高:（" + std::to_string(w) +
               "," + std::to_string(h) + ") ,DPI:" + Wrenfel::FormatNumber(engine::Screen::Dpi()));
  // A screen of 1080 by 1920 gives a view of 1060 by 960: 20 less than the full width and half the
  // height.
  const engine::Vector2 size{static_cast<float>(w - 20), static_cast<float>(h * 0.5)};
  Console::Log("ScrollView大小为:(" + Wrenfel::FormatNumber(size.x, "F2") + ", " +
               Wrenfel::FormatNumber(size.y, "F2") + ")");

  ScroolTest* list = ScroolTest::Instance();
  if (!list) throw std::runtime_error("Ftest: the scene has no live button list (ScroolTest)");
  // On the same 1080 by 1920 screen the position is (540, 640, 0), with whole-number division, and
  // the last pair is 525 by 100. Two such widths plus 10 make up the view's 1060.
  list->InitScrollview(Captions(), {static_cast<float>(w / 2), static_cast<float>(h / 3), 0}, size,
                       {static_cast<float>((w - 20 - 10) * 0.5), 100});
  // The handler holds a handle instead of this, so a press that comes after the component is gone
  // finds null and does nothing.
  subscriptions_.push_back(list->ButtonBeClickEvent.Connect(
      [self = engine::Ref<Ftest>(this)](int idx, const std::string& btnName) {
        if (auto* screen = self.Get()) screen->ButtonBeClickEvent(idx, btnName);
      }));

  FennickMobile::InitializeSdk();
  FennickMobile::withLogDebug(true);
  SubscribeReplies();
  // Sent last, because its reply arrives through MGetADIDEvent, which SubscribeReplies has just
  // connected.
  FennickMobile::_GetADID();
}

// Replies that carry a single text are connected from two tables of event member and prefix; those
// with other arguments or another reaction get their own handler below. To log one more plain
// reply, add a row. The prefix is what appears in the console and may differ from the event's
// name: MloginGameEvent is logged as "MloginGameCenterEvent--". Each call adds a full set of
// connections, so a second call would log every reply twice.
void Ftest::SubscribeReplies() {
  FennickMobileManger& bridge = *FennickMobileManger::Instance();
  FennickMobileServicesManger& services = *FennickMobileServicesManger::Instance();
  using Bridge = FennickMobileManger;
  using Services = FennickMobileServicesManger;
  // The replies logged as the prefix followed by their text.
  static const std::pair<Bridge::TextEvent Bridge::*, const char*> bridgeLines[] = {
      {&Bridge::MGetADIDEvent, "MGetADIDEvent--"},
      {&Bridge::MloginDidCompleteEvent, "登录的回调--"},
      {&Bridge::MOnConversionDataEvent, "onversionData--"},
      {&Bridge::MOnImpressionDataEvent, "ImpressionData--"},
      {&Bridge::MloginUseFacebookEvent, "MloginUseFacebookEvent--"},
      {&Bridge::MloginGameEvent, "MloginGameCenterEvent--"},
      {&Bridge::MloadGameEvent, "MloadGameEvent--"},
      {&Bridge::MsaveGameEvent, "MsaveGameEvent--"},
      {&Bridge::MdeleteGameEvent, "MdeleteGameEvent--"},
      {&Bridge::MloadAllGameEvent, "MloadAllGameEvent--"},
      {&Bridge::MresolveConflictGameEvent, "MresolveConflictGameEvent--"},
      {&Bridge::MOnRewardedInterstitialClosedEvent, "MOnRewardedInterstitialClosedEvent--"},
      {&Bridge::MOnRewardedInterstitialLoadedEvent, "MOnRewardedInterstitialLoadedEvent--"},
      {&Bridge::MOnAppOpenAdLoadedEvent, "MOnAppOpenAdLoadedEvent--"},
      {&Bridge::MOnAppOpenAdShownEvent, "MOnAppOpenAdShownEvent--"},
      {&Bridge::MOnAppOpenAdClosedEvent, "MOnAppOpenAdClosedEvent--"},
  };
  // A separate table because these members belong to another class and have their own event type.
  static const std::pair<Services::ReplyEvent Services::*, const char*> serviceLines[] = {
      {&Services::LoginStatusEvent, "LoginStatusEvent--"},
      {&Services::UserLoginResponsesEvent, "UserLoginResponsesEvent--"},
      {&Services::UserUploadScoreResponsesEvent, "UserUploadScoreResponsesEvent--"},
      {&Services::UserGetUserRankResponsesEvent, "UserGetUserRankResponsesEvent--"},
      {&Services::UserHeartbeatResponsesEvent, "UserHeartbeatResponsesEvent--"},
      {&Services::ConfigSyncResponsesEvent, "ConfigSyncResponsesEvent--"},
      {&Services::ChannelpayGetAppVersionResponsesEvent, "ChannelpayGetAppVersionResponsesEvent--"},
      {&Services::GetActivitiesWithChannelkEvent, "GetActivitiesWithChannelkEvent--"},
      {&Services::GameAnoncementsWithChannelEvent, "GameAnoncementsWithChannelEvent--"},
      {&Services::UserSyncResponsesEvent, "UserSyncResponsesEvent--"},
      {&Services::ServerinfoEvent, "ServerinfoEvent--"},
  };
  // Builds one handler per row. The prefix is kept as a pointer, which stays valid because the
  // rows hold string literals; a temporary string's text would not last until the reply.
  auto line = [](const char* prefix) {
    return [prefix](const std::string& text) { Console::Log(prefix + text); };
  };
  // Every connection made here must be stored: these are scoped connections, and one that is
  // dropped ends its subscription at once.
  auto& s = subscriptions_;
  for (const auto& [event, prefix] : bridgeLines) s.push_back((bridge.*event).Connect(line(prefix)));
  for (const auto& [event, prefix] : serviceLines) s.push_back((services.*event).Connect(line(prefix)));

  // Each key is used twice: its value is logged, then the bridge is asked afresh whether that key
  // has a video. A key "a" gives a line starting "a的值" and one starting "a---". An empty
  // dictionary logs nothing, while a missing one is an error.
  s.push_back(bridge.MhasRewardedVideoEvent.Connect([](const std::optional<Bridge::Dictionary>& dictionary) {
    if (!dictionary) throw std::runtime_error("Ftest: MhasRewardedVideoEvent carried no dictionary");
    for (const auto& [key, value] : *dictionary) {
      Console::Log(key + "的值" + ValueText(value));
      Console::Log(key + "---" + Wrenfel::ToText(FennickMobile::_HasRewardedVideo(key)));
    }
  }));
  // This reply writes no console line; it raises a local notification through the bridge instead.
  s.push_back(bridge.MOnRewardedVideoLoadedEvent.Connect([](const std::string&) {
    FennickMobile::_SetLocalNotification(1, "广告加载完成", "广告已经加载成功", 1);
  }));
  // Only the arrival is logged; the two texts and the number that come with the reward are
  // dropped.
  s.push_back(bridge.MOnRewardedInterstitialReceivedRewardEvent.Connect(
      [](const std::string&, const std::string&, float) {
        Console::Log("MOnRewardedInterstitialReceivedRewardEvent--");
      }));
  // Only the first text is logged and the second is dropped, as in the App Open failure handler
  // below.
  s.push_back(
      bridge.MOnRewardedInterstitialFailedEvent.Connect([](const std::string& text, const std::string&) {
        Console::Log("MOnRewardedInterstitialFailedEvent--" + text);
      }));
  s.push_back(bridge.MOnAppOpenAdFailedEvent.Connect(
      [](const std::string& text, const std::string&) { Console::Log("MOnAppOpenAdFailedEvent--" + text); }));
  // The reward, close, shown and share-complete replies are subscribed and write nothing.
  s.push_back(bridge.MOnRewardedVideoReceivedRewardEvent.Connect(
      [](const std::string&, const std::string&, float) {}));
  for (auto event : {&Bridge::MOnRewardedVideoClosedEvent, &Bridge::MOnInterstitialShownEvent,
                     &Bridge::MShareCompleteEvent})
    s.push_back((bridge.*event).Connect([](const std::string&) {}));
}

// The branches are tried in order and the first equal caption wins. A caption that matches none is
// logged and nothing else happens.
void Ftest::ButtonBeClickEvent(int idx, const std::string& btnName) {
  Console::Log("ButtonBeClickEvent--" + btnName);
  using F = FennickMobile;
  if (btnName == loadAppOpen) {
    F::_LoadAppOpenAd();
  } else if (btnName == showAppOpen) {
    F::_ShowAppOpenAd();
  } else if (btnName == loadInterstitialRewarded) {
    F::_LoadRewardedInterstitialAd();
  } else if (btnName == showInterstitialRewarded) {
    F::_ShowRewardedInterstitialAd();
  } else if (btnName == loadVideo) {
    F::_LoadRewardedVideoAd();
  } else if (btnName == showVideo) {
    // The answer is logged only; the show call follows whatever it says.
    Console::Log("hasvideo--" + Wrenfel::ToText(F::_HasRewardedVideo()));
    F::_ShowRewardedVideoAd();
  } else if (btnName == loadInters) {
    F::_LoadInterstitialAd();
  } else if (btnName == showInters) {
    F::_ShowInterstitialAd();
  } else if (btnName == loadBanner) {
    F::_LoadAndShowBannerAd(F::AdPosition::BottomCenter, F::AdSize::H_50);
  } else if (btnName == shareFB) {
    // The capture happens at the end of the frame, so the upload cannot follow directly. It is
    // passed along as the callback and gets the path once the picture has been written.
    SaveScreenShot(
        *this,
        {0, 0, static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height())},
        [](const std::string& path) { F::_uploadPhoto(path); });
  } else if (btnName == gameCenterLogin) {
    F::_GameLogin();
  } else if (btnName == sev_login) {
    FTEST_SERVICE(_userLogin("test", 0, "test", "test"));
  } else if (btnName == sev_UploadScore) {
    FTEST_SERVICE(_userUploadScore(10, "测试排行榜描述第10名", kRankingId));
  } else if (btnName == sev_GetUserRank) {
    FTEST_SERVICE(_userGetUserRank(kRankingId));
  } else if (btnName == sev_HeartBeat) {
    FTEST_SERVICE(_userHeartbeat());
  } else if (btnName == sev_PayGetAppVersion) {
    FTEST_SERVICE(_channelPayGetAppVersion(3));
  } else if (btnName == sev_getActivitiesWithChannel) {
    Console::Log("Fennick-->getActivitiesWithChannel");
    // One press sends two requests; in a build without the facade the warning therefore appears
    // twice.
    FTEST_SERVICE(_getActivitiesWithChannel("0", "CN"));
    FTEST_SERVICE(_getGameAnoncementsWithChannel("3", "2.0", "CN"));
  } else if (btnName == sev_userSync) {
    FTEST_SERVICE(_userSync("", 11));
  } else if (btnName == sev_feedback) {
    F::_showFeedBackHtml(std::nullopt);
  } else if (btnName == sev_configSync) {
    FTEST_SERVICE(_configSync("11", 10));
  } else if (btnName == sev_Serverinfo) {
    FTEST_SERVICE(_Serverinfo());
  } else if (btnName == loadGame) {
    F::_LoadGame("UserData");
  } else if (btnName == uploadGame) {
    // Of the three names saved here, the load, delete and resolve buttons use only "UserData".
    F::_SavedGame("UserData", "qwewqe122dadqweqwe");
    F::_SavedGame("GameConfig", "ckxzjkljkweq564786478");
    F::_SavedGame("ObjcConfig", "faxzwqewwfagaxzcaaczwqeqqgvaczdsadqwrqxzlkcjklasdklv,nza shdakdhoqwhczsblk");
  } else if (btnName == deleGame) {
    F::_DeleteGame("UserData");
  } else if (btnName == loadAllGame) {
    F::_LoadAllGame();
  } else if (btnName == resloveGame) {
    // Passes the same text that the upload button saves under this name.
    F::_ResolveConflictGame("UserData", "qwewqe122dadqweqwe");
  }
}

// The name has no counter or time in it, so every capture of one product shares a path. The folder
// must stay the one SaveScreenShot creates, or the write has nowhere to go.
std::string Ftest::ScreenShotPath() {
  return engine::Application::DataFolder() + "/IMG/" + engine::Application::ProductName() + "_1111.png";
}

// Both parameters are taken by value because the task suspends before using them: a reference
// could point to a caller's object that is gone by the time the frame ends.
engine::Task<> Ftest::ScreenShot(engine::Rect rect, std::function<void(const engine::RgbImage&)> outTextrue) {
  co_await engine::EndOfFrame();
  // Fractions are cut off, so a width of 100.7 gives an image 100 pixels wide.
  engine::RgbImage texture(static_cast<int>(rect.width), static_cast<int>(rect.height));
  texture.ReadScreen(rect, 0, 0);
  // The image lives in this task, so the receiver must use or copy it during the call and not keep
  // the reference.
  if (outTextrue) outTextrue(texture);
}

// Returns before anything is captured. The writing is done in the callback handed to ScreenShot,
// and outPath is moved into it so that it lives as long as the task needs it.
void Ftest::SaveScreenShot(engine::Component& behaviour, const engine::Rect& rect,
                           std::function<void(const std::string&)> outPath) {
  behaviour.StartTask(ScreenShot(rect, [outPath = std::move(outPath)](const engine::RgbImage& texture) {
    const std::filesystem::path folder = engine::Application::DataFolder() + "/IMG";
    // Does nothing when the folder is already there, and throws when it cannot be made, before any
    // file is written.
    std::filesystem::create_directories(folder);
    const std::string path = ScreenShotPath();
    texture.WritePng(path);
    if (outPath) outPath(path);
  }));
}

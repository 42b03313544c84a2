/*
 * Draws a developer panel in immediate mode: OnStarted fills a shared map of captions and actions
 * and starts the facade, and OnGuiPass draws the text field, the buttons and the log. A press runs
 * its action, and results that are reported come back through CallShow and ShowLog into the log
 * text. The map, the log and the live screen sit in one process-wide state, whose mutex guards the
 * log text alone.
 */
#include "devtools/TestGui.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <mutex>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Screen.h"
#include "engine/gui/Gui.h"
#include "engine/java/Player.h"
#include "sdkfacade/SdkFuc.h"
#include "sdkfacade/VqErr.h"

namespace Sdk {

namespace {

struct Shared {
  std::mutex mutex;  // guards sb; the revoke result writes it on a Java thread
  std::string sb;
  TestGui::ButtonMap btnList;  // main thread only
  engine::Ref<TestGui> live;
};

Shared& State() {
  static Shared state;
  return state;
}

const engine::ProcessState::Holder holder{"Sdk.TestGui", engine::ProcessState::Stage::System, [] {
                                            Shared& s = State();
                                            std::lock_guard lock(s.mutex);
                                            s.sb.clear();
                                            s.btnList.clear();
                                            s.live.Reset();
                                          }};

// Replaces the action in place when the caption is already there, so a second screen's start
// neither doubles a button nor changes the drawing order.
void SetButton(TestGui::ButtonMap& map, const std::string& caption, std::function<void()> action) {
  for (auto& entry : map)
    if (entry.first == caption) {
      entry.second = std::move(action);
      return;
    }
  map.emplace_back(caption, std::move(action));
}

// The length in bytes of the UTF-8 sequence that starts with lead.
std::size_t SequenceLength(unsigned char lead) {
  // The high bits of the lead byte give the length: 登 starts with 0xE7, and 0xE7 & 0xF0 is 0xE0,
  // so it takes three bytes.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;  // a stray byte counts as one unit
}

}  // namespace

TestGui* TestGui::Instance() { return State().live.Get(); }

void TestGui::Init(engine::Component& behaviour) {
  // A live screen on another object counts too; the new screen registers itself in OnCreated.
  if (Instance()) return;
  behaviour.GetObject().AddComponent<TestGui>();
}

void TestGui::OnCreated() {
  if (State().live.IsNull()) State().live = this;
}

std::size_t TestGui::Utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = SequenceLength(static_cast<unsigned char>(text[i]));
    // Four-byte sequences are the characters above U+FFFF, which UTF-16 writes as two units. "登a"
    // is four bytes but two units.
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

std::string TestGui::Utf16Prefix(const std::string& text, std::size_t limit) {
  std::size_t units = 0, i = 0;
  while (i < text.size()) {
    std::size_t n = SequenceLength(static_cast<unsigned char>(text[i]));
    std::size_t u = n == 4 ? 2 : 1;
    // With limit 3, "ab" followed by an emoji stops here: two units are used and the emoji needs
    // two more, so the result is "ab".
    if (units + u > limit) break;
    units += u;
    // A sequence cut short at the end of the text would carry i past it; the minimum keeps i
    // within the size.
    i = std::min(text.size(), i + n);
  }
  return text.substr(0, i);
}

void TestGui::ShowLog(const std::optional<std::string>& msg) {
  const std::string text = msg.value_or("");
  {
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    s.sb.insert(0, text + "\r\n");
    // New text goes in at the front, so cutting the tail drops the oldest messages.
    if (Utf16Length(s.sb) > kLogLimit) s.sb = Utf16Prefix(s.sb, kLogLimit);
  }
  // Called after the lock is released: a console listener that reads or adds to the log would
  // otherwise wait on a mutex its own thread holds.
  engine::Console::Log(text);
}

std::string TestGui::LogText() {
  Shared& s = State();
  std::lock_guard lock(s.mutex);
  // The copy is made while the lock is held, so the caller can read it without the mutex.
  return s.sb;
}

const TestGui::ButtonMap& TestGui::BtnList() { return State().btnList; }

std::optional<std::string> TestGui::GetMetaData(const std::string& key) {
  try {
    using engine::java::JavaObject;
    JavaObject activity = engine::java::Player::CurrentActivity();
    auto packages = activity.Call<JavaObject>("getPackageManager");
    auto packageName = activity.Call<std::string>("getPackageName");
    // Android fills the metaData field only when this flag is passed to getApplicationInfo.
    int flag = packages.Class().StaticField<int>("GET_META_DATA");
    auto info = packages.Call<JavaObject>("getApplicationInfo", packageName, flag);
    auto metaData = info.Field<JavaObject>("metaData");
    return metaData.Call<std::optional<std::string>>("getString", key);
  } catch (const std::exception& e) {
    engine::Console::Error(e.what());
    return std::string();
  }
}

void TestGui::CallShow(int code, const std::string& msg) {
  ShowLog("回调结果:" + std::to_string(code) + "," + msg);
}

void TestGui::OnStarted() {
  // The meta-data reads go through Java objects, so other platforms skip them.
  if (engine::Application::GetPlatform() == engine::Platform::Android) {
    ShowLog("获取MetaData-AF_STORE=" + GetMetaData("AF_STORE").value_or(""));
    ShowLog("获取MetaData-CHANNEL=" + GetMetaData("CHANNEL").value_or(""));
  }
  ButtonMap& map = State().btnList;
  SetButton(map, "登录", [] {
    SdkFuc::SignIn("hw", [](int code, const std::string& text) {
      // Any code but 1 ends here, with no log line and no second login step.
      if (code != 1) return;
      CallShow(1, text);
      auto user = VqUserInfo::FromJson(text);
      if (!user) {
        engine::Console::Error("登录: the sign-in result is not a user record");
        return;
      }
      SdkFuc::VqLogin(user->userId, nullptr);
    });
  });
  SetButton(map, "解除授权", [] { SdkFuc::RevokeAuthorization("hw", &CallShow); });
  // The placement is copied when the screen starts: a later change of placementId does not reach
  // the button, and the action does not depend on the screen staying alive.
  SetButton(map, "广告", [placement = placementId] { SdkFuc::ShowRewardVideoAd(placement, &CallShow); });
  SetButton(map, "反馈", [] { SdkFuc::VqShowFeedbackHtml(std::nullopt); });
  // The buttons are in the map before this call, so a start that throws still leaves them drawn.
  try {
    SdkFuc::Init();
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
  }
}

engine::Rect TestGui::ShowButtonMap(engine::Vector2& scrollPos, const ButtonMap& map,
                                    const engine::Rect& rect, float interval, bool rightAlign) {
  // On a screen 1080 wide, with rect.x 10, width 100 and interval 25, the right-aligned column
  // starts at 945 and the left one at 35.
  const float x = rightAlign ? static_cast<float>(engine::Screen::Width()) - rect.width - interval - rect.x
                             : rect.x + interval;
  float y = rect.y + interval;
  const float pitch = rect.height + interval;
  // The content is at least seven rows high. With a pitch of 105 the view shows 9 * 105 = 945, so
  // there is something to scroll from the tenth button on (1050).
  const float rows = static_cast<float>(std::max<std::size_t>(7, map.size()));
  scrollPos = engine::Gui::BeginScrollView({x, y, rect.width + interval, pitch * ShowButtonCount}, scrollPos,
                                           {x, y, 0, pitch * rows});
  // Each BeginScrollView needs its EndScrollView, so an action that throws closes the view before
  // the exception goes on.
  try {
    // A copy: an action may change the map.
    const ButtonMap entries = map;
    for (const auto& [caption, action] : entries) {
      if (engine::Gui::Button({x, y, rect.width, rect.height}, {caption, ""})) {
        ShowLog("按下:" + caption);
        // A press on a caption with an empty action is still logged.
        if (action) action();
      }
      y += pitch;
    }
  } catch (...) {
    engine::Gui::EndScrollView();
    throw;
  }
  engine::Gui::EndScrollView();
  return {x, y, rect.width, rect.height};
}

void TestGui::OnGuiPass() {
  // The text and the scroll position are passed in and stored back, so the next pass continues
  // from them.
  _paramText = engine::Gui::TextField({10, 10, 150, 100}, _paramText);
  ShowButtonMap(_scrollPos, State().btnList, {10, 135, 100, 80}, 25, false);
  const float w = static_cast<float>(engine::Screen::Width()),
              h = static_cast<float>(engine::Screen::Height());
  // The label ends 10 short of the right and bottom edges: 180 + (w - 190) = w - 10.
  engine::Gui::Label({180, 100, w - 190, h - 110}, LogText());
}

}  // namespace Sdk

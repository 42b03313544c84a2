#pragma once
// The game SDK facade's developer test screen: a text field, a column of buttons that each call one
// SdkFuc operation with fixed test arguments, and an on-screen log with the newest message first.
// When it starts it logs the "AF_STORE" and "CHANNEL" meta-data values (Android only), fills the
// class-wide button map ("登录", "解除授权", "广告", "反馈") and starts the facade.
//
// The log and the button map are class-wide and last for the process; a second screen overwrites
// the same four entries. The log is cut to its first kLogLimit UTF-16 code units; a character that
// would straddle the cut (a surrogate pair) goes whole, so the text stays valid UTF-8.
//
// Threads: the screen runs on the main thread. ShowLog and CallShow may run on a Java thread (the
// revoke result arrives there); the log is guarded, and a GUI pass draws a copy of it.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/gui/GuiTypes.h"
#include "engine/ui/Geometry.h"

namespace Sdk {

class TestGui : public engine::Component {
 public:
  // Caption to action, drawn in insertion order; an action may be empty.
  using ButtonMap = std::vector<std::pair<std::string, std::function<void()>>>;

  static constexpr int ShowButtonCount = 9;
  static constexpr std::size_t kLogLimit = 2048;  // UTF-16 code units
  static constexpr const char* kDefaultPlacementId = "rv7k2m9q4x";

  // The rewarded-ad placement the ad button passes (10 lower-case letters and digits).
  std::string placementId = kDefaultPlacementId;

  // The live screen, or null.
  static TestGui* Instance();
  // Adds a screen to behaviour's object unless one is live.
  static void Init(engine::Component& behaviour);
  // Puts msg and "\r\n" in front of the log, cuts it to kLogLimit units and writes msg to the
  // engine console (an empty line for a missing msg).
  static void ShowLog(const std::optional<std::string>& msg);
  // The manifest meta-data string key through the current activity's package manager; missing
  // when the key is absent. A failure is logged as an error and gives the empty text.
  static std::optional<std::string> GetMetaData(const std::string& key);
  // The buttons' result callback: logs "回调结果:<code>,<msg>".
  static void CallShow(int code, const std::string& msg);
  // Draws map as a scrolling column of buttons (see the .cpp) and returns (column x, the row y
  // after the last button, width, height). Presses log "按下:" + caption and run the action.
  static engine::Rect ShowButtonMap(engine::Vector2& scrollPos, const ButtonMap& map,
                                    const engine::Rect& rect, float interval, bool rightAlign);

  // Read access for tests and game modules.
  static std::string LogText();
  static const ButtonMap& BtnList();
  const std::string& ParamText() const { return _paramText; }
  engine::Vector2 ScrollPos() const { return _scrollPos; }

  // The length of text in UTF-16 code units.
  static std::size_t Utf16Length(const std::string& text);
  // The longest prefix of text of at most limit UTF-16 units that ends on a character boundary.
  static std::string Utf16Prefix(const std::string& text, std::size_t limit);

 protected:
  void OnCreated() override;
  void OnStarted() override;
  void OnGuiPass() override;

 private:
  std::string _paramText = "sver_1";
  engine::Vector2 _scrollPos{0, 0};
};

}  // namespace Sdk

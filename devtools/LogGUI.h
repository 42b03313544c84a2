#pragma once
// The on-screen log console of the test scenes: collects every message the engine logs while it
// is enabled and shows them, coloured by log type, in a movable window "Console" with a Clear
// button and a Collapse toggle that hides a message repeating the one before it. The back-quote
// key shows and hides the window; shaking the phone shows it.
//
// Messages logged on other threads are collected too: they wait in an inbox that the main
// thread empties each frame and before each drawing, so the list itself is only touched there.
// Main thread only, apart from that inbox.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Console.h"
#include "engine/core/Input.h"
#include "engine/gui/GuiTypes.h"
#include "engine/ui/Geometry.h"

class LogGUI : public engine::Component {
 public:
  // One console entry.
  struct Log {
    std::string message;
    std::string stackTrace;  // kept, never shown
    engine::LogType type;
  };

  // Settings the scene may change.
  engine::KeyCode toggleKey = engine::KeyCode::BackQuote;
  bool shakeToOpen = true;
  // Threshold on the squared length of the accelerometer vector.
  float shakeAcceleration = 3;
  bool restrictLogCount = false;
  int maxLogs = 1000;

  static constexpr const char* windowTitle = "Console";
  static constexpr int margin = 20;
  static constexpr int kWindowId = 123456;
  static const std::map<engine::LogType, engine::Color>& logTypeColors();
  static const engine::Caption clearLabel;
  static const engine::Caption collapseLabel;

  // Takes the window's rectangle from the screen size at this moment.
  LogGUI();
  LogGUI(const LogGUI&) = delete;
  ~LogGUI() override;

  // The engine's log callback: appends an entry, then trims.
  void HandleLog(const std::string& message, const std::string& stackTrace, engine::LogType type);
  // With restrictLogCount, drops the oldest entries beyond maxLogs.
  void TrimExcessLogs();
  // The window's content: the list, the toolbar, and the title bar as the drag area.
  void DrawConsoleWindow(int windowId);

  const std::vector<Log>& Logs() const { return logs; }
  bool Visible() const { return visible; }
  bool Collapse() const { return collapse; }
  const engine::Rect& WindowRect() const { return windowRect; }
  const engine::Rect& TitleBarRect() const { return titleBarRect; }
  // The entries the list shows, by index into Logs(), oldest first: every entry, or with
  // Collapse on, those whose message differs from the entry just before (the first always).
  std::vector<std::size_t> ShownEntries() const;

 protected:
  void OnEnabled() override;
  void OnDisabled() override;
  void OnFrame() override;
  void OnGuiPass() override;

 private:
  struct Inbox;
  void DrawLogsList();
  void DrawToolbar();
  void TakeInbox();
  // The collapsed rows, brought up to date with logs.
  const std::vector<std::size_t>& CollapsedRows() const;

  std::vector<Log> logs;  // oldest first
  engine::Vector2 scrollPosition{0, 0};
  bool visible = false;
  bool collapse = false;
  engine::Rect titleBarRect{0, 0, 10000, 20};
  engine::Rect windowRect;

  // Entries of logs that Collapse shows, for the first collapsedUpTo_ entries; appending extends
  // it, removing entries rebuilds it on the next drawing.
  mutable std::vector<std::size_t> collapsed_;
  mutable std::size_t collapsedUpTo_ = 0;

  // Messages of other threads; shared with the console listener, which may outlive this.
  std::shared_ptr<Inbox> inbox_;
  int listener_ = 0;
  std::thread::id mainThread_;
};

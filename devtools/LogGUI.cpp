/*
 * Gathers console messages into one list and draws it in a window. The listener passes main-thread
 * messages straight to HandleLog and parks the others in the inbox, which TakeInbox later feeds
 * through the same method, so appending and trimming happen in one place. Collapsing keeps a cache
 * of row indices into the list that is extended as entries are appended. Code that removes entries
 * must therefore reset the cache too, as trimming and Clear do.
 */
#include "devtools/LogGUI.h"

#include <mutex>

#include "engine/core/Screen.h"
#include "engine/gui/Gui.h"

// The mutex guards waiting, which any logging thread may fill while the main thread empties it.
struct LogGUI::Inbox {
  std::mutex mutex;
  std::vector<Log> waiting;
};

const std::map<engine::LogType, engine::Color>& LogGUI::logTypeColors() {
  static const std::map<engine::LogType, engine::Color> colors{
      {engine::LogType::Assert, {1, 1, 1, 1}},
      {engine::LogType::Error, {1, 0, 0, 1}},
      {engine::LogType::Exception, {1, 0, 0, 1}},
      {engine::LogType::Log, {1, 1, 1, 1}},
      {engine::LogType::Warning, {1, 0.92156863f, 0.015686275f, 1}},
  };
  return colors;
}

const engine::Caption LogGUI::clearLabel{"Clear", "Clear the contents of the console."};
const engine::Caption LogGUI::collapseLabel{"Collapse", "Hide repeated messages."};

LogGUI::LogGUI()
    : windowRect{margin, margin, static_cast<float>(engine::Screen::Width() - margin * 2),
                 static_cast<float>(engine::Screen::Height() / 3 - margin * 2)},
      inbox_(std::make_shared<Inbox>()) {}

LogGUI::~LogGUI() {
  // Zero means no listener, so one already removed by OnDisabled is not removed again.
  if (listener_) engine::Console::RemoveListener(listener_);
}

void LogGUI::OnEnabled() {
  mainThread_ = std::this_thread::get_id();
  auto inbox = inbox_;
  auto mainThread = mainThread_;
  // A handle, not this: the console may call a listener that is being removed.
  listener_ = engine::Console::AddListener(
      [self = engine::Ref<LogGUI>(this), inbox, mainThread](
          const std::string& message, const std::string& stackTrace, engine::LogType type) {
        if (std::this_thread::get_id() == mainThread) {
          if (auto* console = self.Get()) console->HandleLog(message, stackTrace, type);
          return;
        }
        // Off the main thread only the captured inbox is touched, never the component; the shared
        // pointer keeps the inbox alive even after the component is gone.
        std::lock_guard lock(inbox->mutex);
        inbox->waiting.push_back({message, stackTrace, type});
      });
}

void LogGUI::OnDisabled() {
  engine::Console::RemoveListener(listener_);
  listener_ = 0;
  // What other threads logged before the listener went still counts as collected.
  TakeInbox();
}

void LogGUI::TakeInbox() {
  std::vector<Log> waiting;
  {
    std::lock_guard lock(inbox_->mutex);
    // Swapping under the lock keeps logging threads waiting only briefly; the entries are handled
    // after it is released.
    waiting.swap(inbox_->waiting);
  }
  for (auto& entry : waiting) HandleLog(entry.message, entry.stackTrace, entry.type);
}

void LogGUI::HandleLog(const std::string& message, const std::string& stackTrace, engine::LogType type) {
  logs.push_back({message, stackTrace, type});
  TrimExcessLogs();
}

void LogGUI::TrimExcessLogs() {
  if (!restrictLogCount || maxLogs < 0 || logs.size() <= static_cast<std::size_t>(maxLogs)) return;
  // With 1003 entries and maxLogs 1000 the first 3 go. A negative maxLogs turns trimming off.
  logs.erase(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(logs.size() - maxLogs));
  collapsedUpTo_ = 0;  // indices moved: rebuilt when next needed
  collapsed_.clear();
}

void LogGUI::OnFrame() {
  TakeInbox();
  if (engine::Input::KeyDown(toggleKey)) visible = !visible;
  if (shakeToOpen) {
    engine::Vector3 a = engine::Input::Acceleration();
    // Compared without a square root: a threshold of 3 means a length of about 1.73.
    if (a.x * a.x + a.y * a.y + a.z * a.z > shakeAcceleration) visible = true;
  }
}

void LogGUI::OnGuiPass() {
  if (!visible) return;
  TakeInbox();
  windowRect = engine::Gui::Window(
      kWindowId, windowRect, [this](int id) { DrawConsoleWindow(id); }, windowTitle);
}

void LogGUI::DrawConsoleWindow(int) {
  DrawLogsList();
  DrawToolbar();
  engine::Gui::DragArea(titleBarRect);
}

const std::vector<std::size_t>& LogGUI::CollapsedRows() const {
  if (collapsedUpTo_ > logs.size()) {
    collapsedUpTo_ = 0;
    collapsed_.clear();
  }
  // Continues where the last call stopped. Messages A, A, B, A give rows 0, 2 and 3, as only
  // direct neighbours are compared.
  for (std::size_t i = collapsedUpTo_; i < logs.size(); ++i)
    if (i == 0 || logs[i].message != logs[i - 1].message) collapsed_.push_back(i);
  collapsedUpTo_ = logs.size();
  return collapsed_;
}

std::vector<std::size_t> LogGUI::ShownEntries() const {
  if (collapse) return CollapsedRows();
  std::vector<std::size_t> all(logs.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

void LogGUI::DrawLogsList() {
  scrollPosition = engine::Gui::BeginScrollView(scrollPosition, engine::Gui::RowHeight());
  // Null means that row numbers are indices into logs, which spares building a list.
  const std::vector<std::size_t>* rows = collapse ? &CollapsedRows() : nullptr;
  int count = static_cast<int>(rows ? rows->size() : logs.size());
  engine::Gui::ClippedRows(count, [&](int row) {
    const Log& entry = logs[rows ? (*rows)[row] : static_cast<std::size_t>(row)];
    auto color = logTypeColors().find(entry.type);
    engine::Gui::SetContentColor(color != logTypeColors().end() ? color->second : engine::Color::White());
    engine::Gui::Label(entry.message);
  });
  engine::Gui::EndScrollView();
  // Restores white so that the last entry's colour does not tint the toolbar.
  engine::Gui::SetContentColor(engine::Color::White());
}

void LogGUI::DrawToolbar() {
  engine::Gui::BeginRow();
  if (engine::Gui::Button(clearLabel)) {
    logs.clear();
    collapsed_.clear();
    collapsedUpTo_ = 0;
  }
  collapse = engine::Gui::Toggle(collapse, collapseLabel, false);
  engine::Gui::EndRow();
}

// The engine's immediate-mode GUI calls over Dear ImGui.
#include "engine/gui/Gui.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <stdexcept>

#include "engine/core/Console.h"
#include "engine/core/Input.h"
#include "engine/core/ProcessState.h"
#include "engine/gui/Display.h"
#include "engine/gui/GuiInternal.h"

namespace engine {
namespace detail {

// One state is shared by the whole GUI. Every call reads or changes it between StartPass and
// FinishPass, and the depth counters in it mirror ImGui's own stack of open windows and children,
// so each Begin or End here has to move them in step.
GuiPassState& PassState() {
  static GuiPassState state;
  return state;
}

namespace {
const ProcessState::Holder holder{"engine::Gui", ProcessState::Stage::Services, [] { PassState() = {}; }};
}  // namespace

}  // namespace detail

namespace {

using detail::PassState;

// NoMove and NoResize, because Window sets position and size from the caller's rectangle on each
// pass. Movement goes through DragArea instead.
constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
// Without a background the frame below stays visible, and NoBringToFrontOnFocus keeps a click on a
// screen item from raising this full-size window over the others.
constexpr ImGuiWindowFlags kScreenFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus |
                                          ImGuiWindowFlags_NoFocusOnAppearing;

// False while no display is open (the calls do nothing); throws outside a GUI pass.
bool Active() {
  // The display is tested before the pass, so with no display open a call outside a pass returns
  // quietly instead of throwing.
  if (!Display::IsOpen()) return false;
  if (!PassState().inPass) throw std::logic_error("engine::Gui: called outside the GUI pass");
  return true;
}

ImU32 ToImColor(const Color& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

void CloseScreenWindow() {
  auto& s = PassState();
  if (!s.screenWindowOpen) return;
  ImGui::End();
  s.screenWindowOpen = false;
}

// Absolute items outside any window live in one invisible window over the whole screen.
void EnsureHost() {
  auto& s = PassState();
  // Inside a window or scroll view ImGui already has a current window to take the item, and a host
  // opened earlier is reused. After Window has closed the host, the next item opens it again under
  // the same name, and ImGui appends to it.
  if (s.windowDepth > 0 || s.scrollDepth > 0 || s.screenWindowOpen) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos, ImGuiCond_Always);
  ImGui::SetNextWindowSize(viewport->Size, ImGuiCond_Always);
  // ImGui reads the padding during Begin, so it is pushed just before and popped right after,
  // leaving other windows with theirs.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##screen", nullptr, kScreenFlags);
  ImGui::PopStyleVar();
  s.screenWindowOpen = true;
}

// Where an absolute item goes: screen pixels outside scroll views, the content area's own
// coordinates inside one.
void Place(const Rect& rect) {
  // The host has to exist first, since the cursor belongs to the current window. In a scroll view
  // with content origin (100, 50), a rectangle at (130, 70) puts the cursor at (30, 20) of the
  // content, which then moves with the scrolling.
  EnsureHost();
  auto& s = PassState();
  if (s.scrollDepth > 0)
    ImGui::SetCursorPos(ImVec2(rect.x - s.scrollOrigins.back().x, rect.y - s.scrollOrigins.back().y));
  else
    ImGui::SetCursorScreenPos(ImVec2(rect.x, rect.y));
}

// Automatic layout: side by side inside a row.
void BeforeLayoutItem() {
  auto& s = PassState();
  // SameLine cancels the line break ImGui made after the previous item. The first item of a row
  // skips it, or it would join whatever was drawn before the row.
  if (s.inRow && !s.rowFirst) ImGui::SameLine();
  s.rowFirst = false;
}

// Reads ImGui's last-item rectangle, so it must follow its item before another one is submitted.
// Corners (10, 20) and (110, 50) are stored as a 100 by 30 rectangle.
void Record(Gui::Item::Kind kind, const std::string& text, bool checked = false) {
  ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  PassState().items.push_back(
      {kind, text, Rect{min.x, min.y, max.x - min.x, max.y - min.y}, PassState().contentColor, checked});
}

void Tooltip(const Caption& caption) {
  if (caption.tooltip.empty() || !ImGui::IsItemHovered()) return;
  // The text goes through "%s" so that a percent sign in a caption is not read as a format.
  ImGui::SetTooltip("%s", caption.tooltip.c_str());
  Record(Gui::Item::Kind::Tooltip, caption.tooltip);
}

// Controls are told apart by their order among the pass's controls, not by their captions, which
// may repeat; labels do not count, so a list that grows between the press and the release of a
// click does not lose it.
struct ItemId {
  // ImGui keeps its ID stack per window, so create this after EnsureHost or Place has settled the
  // current window. The destructor pops the ID on every way out, exceptions included.
  ItemId() { ImGui::PushID(PassState().controlCount++); }
  ~ItemId() { ImGui::PopID(); }
};
struct TextColor {
  TextColor() { ImGui::PushStyleColor(ImGuiCol_Text, ToImColor(PassState().contentColor)); }
  ~TextColor() { ImGui::PopStyleColor(); }
};

void EndOpenScrollViews() {
  auto& s = PassState();
  for (; s.scrollDepth > 0; --s.scrollDepth) ImGui::EndChild();
  s.scrollOrigins.clear();
}

// Compares what the caller passes with what the view returned last time. If (0, 40) was returned
// and comes back, the view's own position, say (0, 60) after a wheel turn, wins; if (0, 0) comes
// instead, the view is sent there. Callers therefore have to store the returned value and pass it
// in again.
Vector2 ScrollAfterPass(unsigned id, Vector2 asked) {
  auto& s = PassState();
  auto last = s.scrollReturned.find(id);
  Vector2 now{ImGui::GetScrollX(), ImGui::GetScrollY()};
  // A position the caller changed itself is taken; otherwise the view's own (wheel, drag).
  if (last != s.scrollReturned.end() && !(last->second == asked)) {
    ImGui::SetScrollX(asked.x);
    ImGui::SetScrollY(asked.y);
    now = asked;
  }
  s.scrollReturned[id] = now;
  return now;
}

}  // namespace

namespace detail {

void StartPass() {
  auto& s = PassState();
  // Everything starts afresh except what must outlive a pass: the last items, still readable
  // through LastPass, a drag in progress, and the scroll positions ScrollAfterPass compares with.
  GuiPassState fresh;
  fresh.lastItems = std::move(s.lastItems);
  fresh.draggingWindow = s.draggingWindow;
  fresh.scrollReturned = std::move(s.scrollReturned);
  s = std::move(fresh);
  s.inPass = true;
}

void FinishPass() {
  auto& s = PassState();
  if (s.scrollDepth > 0 || s.windowDepth > 0 || s.inRow)
    Console::Error("engine::Gui: the GUI pass ended with a scroll view, window or row still open");
  // Children are ended before the window that holds them, and the screen window last, because
  // ImGui needs its Begin and End calls nested.
  EndOpenScrollViews();
  if (s.windowDepth > 0) ImGui::End();
  s.windowDepth = 0;
  s.inRow = false;
  CloseScreenWindow();
  if (!Input::MouseButton(0)) s.draggingWindow = 0;
  s.inPass = false;
  s.lastItems = std::move(s.items);
  s.items.clear();
}

}  // namespace detail

Rect Gui::Window(int id, const Rect& rect, const std::function<void(int id)>& content,
                 const std::string& title) {
  if (!Active()) return rect;
  auto& s = PassState();
  if (s.windowDepth > 0) throw std::logic_error("engine::Gui::Window: a window cannot open inside a window");
  CloseScreenWindow();
  ImGui::SetNextWindowPos(ImVec2(rect.x, rect.y), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(rect.width, rect.height), ImGuiCond_Always);
  // ImGui takes the ID from "###" onwards, so "Log###window3" stays the same window when its title
  // changes.
  std::string name = title + "###window" + std::to_string(id);
  bool shown = ImGui::Begin(name.c_str(), nullptr, kWindowFlags);
  s.items.push_back({Item::Kind::Window, title, rect, s.contentColor});
  s.windowDepth = 1;
  s.windowId = id;
  // Forgets the move of a window drawn earlier in this pass, which would otherwise be returned for
  // this one.
  s.windowMoved.reset();
  int scrollsBefore = s.scrollDepth;
  try {
    // Begin can report that nothing of the window shows; the content is then skipped, but End is
    // still due.
    if (shown && content) content(id);
  } catch (...) {
    // Scroll views the content had opened are ended before the window itself, so ImGui's stack is
    // balanced again when the exception reaches the caller.
    for (; s.scrollDepth > scrollsBefore; --s.scrollDepth) ImGui::EndChild();
    s.scrollOrigins.resize(scrollsBefore);
    s.inRow = false;
    ImGui::End();
    s.windowDepth = 0;
    throw;
  }
  if (s.scrollDepth > scrollsBefore)
    Console::Error("engine::Gui::Window: a scroll view was left open in \"" + title + "\"");
  for (; s.scrollDepth > scrollsBefore; --s.scrollDepth) ImGui::EndChild();
  s.scrollOrigins.resize(scrollsBefore);
  s.inRow = false;
  ImGui::End();
  s.windowDepth = 0;
  return s.windowMoved.value_or(rect);
}

void Gui::DragArea(const Rect& area) {
  if (!Active()) return;
  auto& s = PassState();
  if (s.windowDepth == 0) throw std::logic_error("engine::Gui::DragArea: only inside a window's content");
  ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  // The size is limited to what is left of the window: in one 200 wide, an area at x 10 with width
  // 10000 becomes 190 wide.
  Rect onScreen{pos.x + area.x, pos.y + area.y, std::min(area.width, size.x - area.x),
                std::min(area.height, size.y - area.y)};
  const ImGuiIO& io = ImGui::GetIO();
  bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                        ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (ImGui::IsMouseClicked(0)) {
    if (hovered && onScreen.Contains(io.MousePos.x, io.MousePos.y)) s.draggingWindow = s.windowId;
    return;  // the press itself does not move the window
  }
  // Only the press has to hit the area; afterwards the drag goes on even if the pointer leaves it.
  // A window at (100, 50) with a mouse step of (5, -3) gives (105, 47), which Window returns and
  // which shows once the caller passes it back.
  if (s.draggingWindow == s.windowId && io.MouseDown[0] && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0))
    s.windowMoved = Rect{pos.x + io.MouseDelta.x, pos.y + io.MouseDelta.y, size.x, size.y};
}

Vector2 Gui::BeginScrollView(Vector2 scrollPosition, float reserveBelow) {
  if (!Active()) return scrollPosition;
  auto& s = PassState();
  EnsureHost();
  BeforeLayoutItem();
  std::string id = "##scroll" + std::to_string(s.scrollCount++);
  // A negative height tells ImGui to stop that far above the bottom: 30 reserved gives -30, while
  // 0 fills all that is left.
  ImGui::BeginChild(id.c_str(), ImVec2(0, -std::max(0.f, reserveBelow)), false);
  ++s.scrollDepth;
  s.scrollOrigins.push_back({0, 0});
  return ScrollAfterPass(ImGui::GetID(""), scrollPosition);
}

Vector2 Gui::BeginScrollView(const Rect& frame, Vector2 scrollPosition, const Rect& content) {
  if (!Active()) return scrollPosition;
  auto& s = PassState();
  // Placed before the new origin is pushed, so that a nested view's frame is positioned in the
  // coordinates of the view around it.
  Place(frame);
  std::string id = "##scroll" + std::to_string(s.scrollCount++);
  // Absolute items do not describe the scroll range, so it is given here. A 300 by 200 frame with
  // content size 0 by 1000 gets an area of 300 by 1000.
  ImGui::SetNextWindowContentSize(ImVec2(content.width > 0 ? content.width : frame.width,
                                         content.height > 0 ? content.height : frame.height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild(id.c_str(), ImVec2(frame.width, frame.height), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PopStyleVar();
  ++s.scrollDepth;
  s.scrollOrigins.push_back({content.x, content.y});
  return ScrollAfterPass(ImGui::GetID(""), scrollPosition);
}

void Gui::EndScrollView() {
  if (!Active()) return;
  auto& s = PassState();
  if (s.scrollDepth == 0) throw std::logic_error("engine::Gui::EndScrollView: no scroll view is open");
  ImGui::EndChild();
  --s.scrollDepth;
  s.scrollOrigins.pop_back();
}

void Gui::ClippedRows(int count, const std::function<void(int row)>& draw) {
  if (!Active() || count <= 0) return;
  EnsureHost();
  ImGuiListClipper clipper;
  // The clipper works out the visible rows from this fixed height, so draw must produce exactly
  // one text line per row; taller rows would put the range and the scroll length out.
  clipper.Begin(count, ImGui::GetTextLineHeightWithSpacing());
  while (clipper.Step())
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) draw(row);
}

float Gui::RowHeight() {
  if (!Display::IsOpen()) return 0;
  return ImGui::GetFrameHeightWithSpacing();
}

void Gui::Label(const std::string& text) {
  if (!Active()) return;
  EnsureHost();
  BeforeLayoutItem();
  TextColor color;
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  Record(Item::Kind::Label, text);
}

void Gui::Label(const Rect& rect, const std::string& text) {
  if (!Active()) return;
  Place(rect);
  ImVec2 min = ImGui::GetCursorScreenPos();
  TextColor color;
  ImGui::PushClipRect(min, ImVec2(min.x + rect.width, min.y + rect.height), true);
  // The wrap position is in window coordinates, unlike the clip rectangle above, which is in
  // screen pixels; hence GetCursorPos here and not min. Text too tall for the rectangle is cut by
  // the clip.
  ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + rect.width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopClipRect();
  Record(Item::Kind::Label, text);
}

bool Gui::Button(const Caption& caption) {
  if (!Active()) return false;
  EnsureHost();
  BeforeLayoutItem();
  ItemId id;
  TextColor color;
  bool pressed = ImGui::Button(caption.text.c_str());
  Record(Item::Kind::Button, caption.text);
  Tooltip(caption);
  return pressed;
}

bool Gui::Button(const Rect& rect, const Caption& caption) {
  if (!Active()) return false;
  Place(rect);
  ItemId id;
  TextColor color;
  bool pressed = ImGui::Button(caption.text.c_str(), ImVec2(rect.width, rect.height));
  Record(Item::Kind::Button, caption.text);
  Tooltip(caption);
  return pressed;
}

bool Gui::Toggle(bool value, const Caption& caption, bool expandWidth) {
  if (!Active()) return value;
  EnsureHost();
  BeforeLayoutItem();
  ItemId id;
  TextColor color;
  // A check box keeps to its own width; stretching it would only move its hit area.
  (void)expandWidth;
  ImGui::Checkbox(caption.text.c_str(), &value);
  Record(Item::Kind::Toggle, caption.text, value);
  Tooltip(caption);
  return value;
}

std::string Gui::TextField(const Rect& rect, const std::string& text) {
  if (!Active()) return text;
  Place(rect);
  ItemId id;
  TextColor color;
  // ImGui edits this copy. The caller has to pass the returned text in on the next pass to keep
  // the change.
  std::string edited = text;
  ImGui::PushItemWidth(rect.width);
  ImGui::InputText("##field", &edited);
  ImGui::PopItemWidth();
  Record(Item::Kind::TextField, edited);
  return edited;
}

void Gui::BeginRow() {
  if (!Active()) return;
  auto& s = PassState();
  // Rows do not nest: one flag holds the state, so an inner EndRow would end the outer row too.
  if (s.inRow) throw std::logic_error("engine::Gui::BeginRow: a row is already open");
  EnsureHost();
  s.inRow = true;
  s.rowFirst = true;
}

void Gui::EndRow() {
  if (!Active()) return;
  auto& s = PassState();
  if (!s.inRow) throw std::logic_error("engine::Gui::EndRow: no row is open");
  s.inRow = false;
}

void Gui::SetContentColor(const Color& color) {
  // Outside a pass this is ignored rather than an error.
  if (Display::IsOpen() && PassState().inPass) PassState().contentColor = color;
}

Color Gui::ContentColor() { return PassState().contentColor; }

// The reference is to the live list, whose contents FinishPass replaces; copy it to compare two
// passes.
const std::vector<Gui::Item>& Gui::LastPass() { return PassState().lastItems; }

}  // namespace engine

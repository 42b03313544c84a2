// The on-screen log console: what it collects, what its list shows, and how it opens.
#include <optional>
#include <random>
#include <thread>
#include <tuple>

#include "GuiTestSupport.h"
#include "devtools/LogGUI.h"
#include "engine/core/Console.h"
#include "engine/core/Screen.h"

namespace {

using engine::LogType;
using engine::testing::FindItem;
using Kind = engine::Gui::Item::Kind;

// Drives a log console through a headless engine and reads back what it stored and what it drew. A
// test makes the console, feeds it through engine::Console or straight through HandleLog, steps
// the engine, then looks at Logs(), ShownEntries() or the items of the last GUI pass. Where a test
// draws, OpenHeadless comes before MakeConsole, because the window takes its rectangle from the
// screen at construction. Show must come before ClickToolbar, which can only click what a pass has
// drawn. Console echo is global state, so it is switched off for the test and on again afterwards.
class LogGUITest : public engine::testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    engine::Console::SetEcho(false);
  }
  void TearDown() override {
    GuiTest::TearDown();
    engine::Console::SetEcho(true);
  }
  LogGUI& MakeConsole() { return *engine::Object::Create("Console")->AddComponent<LogGUI>(); }

  static std::vector<std::string> Messages(const LogGUI& console) {
    std::vector<std::string> out;
    for (std::size_t i : console.ShownEntries()) out.push_back(console.Logs()[i].message);
    return out;
  }
  // The labels the last pass drew in the list.
  static std::vector<std::string> DrawnLabels() {
    // Takes each label of the pass in drawing order, whoever drew it, so the result stands for the
    // list only while nothing else in the scene draws labels.
    std::vector<std::string> out;
    for (const auto& item : engine::Gui::LastPass())
      if (item.kind == Kind::Label) out.push_back(item.text);
    return out;
  }
  // A click on an item of the toolbar; the list shows its effect from the pass after (it is
  // drawn before the toolbar).
  static void ClickToolbar(Kind kind, const char* caption) {
    auto item = FindItem(kind, caption);
    // ASSERT_TRUE leaves only this helper and not the calling test. That is why callers which
    // depend on the click check Collapse() or Logs() themselves afterwards.
    ASSERT_TRUE(item) << caption;
    engine::testing::ClickAndStep(item->rect);
    engine::Engine::Step();
  }
  void Show(LogGUI& console) {
    // The key toggles, so pressing it on a console that is already open would close it. One step
    // is enough both to handle the key and to draw the list.
    if (!console.Visible()) engine::Input::Press(engine::KeyCode::BackQuote);
    engine::Engine::Step();
  }
};

TEST_F(LogGUITest, StartsHiddenWithItsWindowFromTheScreenAtConstruction) {
  engine::Screen::SetSize(1080, 1921);
  LogGUI& console = MakeConsole();
  // The window must not follow a later resize. Taken from this size it would be 460 wide and 500 /
  // 3 - 40 = 126 high.
  engine::Screen::SetSize(500, 500);
  EXPECT_FALSE(console.Visible());
  EXPECT_TRUE(console.Logs().empty());
  EXPECT_EQ(console.WindowRect(), (engine::Rect{20, 20, 1040, 640 - 40}));  // 1921 / 3 = 640
  EXPECT_EQ(console.toggleKey, engine::KeyCode::BackQuote);
  EXPECT_TRUE(console.shakeToOpen);
  EXPECT_EQ(console.shakeAcceleration, 3);
  EXPECT_FALSE(console.restrictLogCount);
  EXPECT_EQ(console.maxLogs, 1000);
}

TEST_F(LogGUITest, CollectsWhileEnabledOnlyKeepingTheStackTrace) {
  LogGUI& console = MakeConsole();
  engine::Console::Write(LogType::Warning, "careful", "at Somewhere()");
  // What is written while the console is disabled is lost, not held back: "missed" does not turn
  // up after enabling again. No step is needed before the checks, since messages of the main
  // thread arrive at once.
  console.SetEnabled(false);
  engine::Console::Error("missed");
  console.SetEnabled(true);
  engine::Console::Log("again");
  ASSERT_EQ(console.Logs().size(), 2u);
  EXPECT_EQ(console.Logs()[0].message, "careful");
  EXPECT_EQ(console.Logs()[0].stackTrace, "at Somewhere()");
  EXPECT_EQ(console.Logs()[0].type, LogType::Warning);
  EXPECT_EQ(console.Logs()[1].message, "again");
}

TEST_F(LogGUITest, MessagesOfOtherThreadsArriveOnTheMainThread) {
  LogGUI& console = MakeConsole();
  // The join ends the worker before the first check, so the empty list shows that its messages are
  // queued, not that they are still being written.
  std::thread([] {
    for (int i = 0; i < 100; ++i) engine::Console::Log("worker " + std::to_string(i));
  }).join();
  EXPECT_TRUE(console.Logs().empty());  // waiting for the frame
  engine::Engine::Step();
  ASSERT_EQ(console.Logs().size(), 100u);
  // The queue keeps the order of the writes, so the worker's last message is also the last entry.
  EXPECT_EQ(console.Logs()[99].message, "worker 99");
}

TEST_F(LogGUITest, TrimKeepsTheNewestEntriesOnlyWhenRestricted) {
  struct Case {
    bool restrict;
    int maxLogs;
    int messages;
    std::size_t kept;
    std::string first;
  };
  // Trimming drops from the front: 1500 messages with a limit of 1000 lose the first 500, so
  // "m500" leads. Exactly 1000 lose nothing, and a limit of 0 keeps nothing. Without the
  // restriction the limit has no effect.
  for (const Case& c :
       {Case{false, 1000, 1500, 1500, "m0"}, Case{true, 1000, 1000, 1000, "m0"},
        Case{true, 1000, 1001, 1000, "m1"}, Case{true, 1000, 1500, 1000, "m500"}, Case{true, 0, 3, 0, ""}}) {
    SCOPED_TRACE(testing::Message() << "restrict " << c.restrict << ", max " << c.maxLogs << ", "
                                    << c.messages);
    // Each case needs a fresh console, or the entries of the case before would count towards the
    // limit.
    engine::testing::ResetEngine();
    LogGUI& console = MakeConsole();
    console.restrictLogCount = c.restrict;
    console.maxLogs = c.maxLogs;
    // HandleLog is called directly and no frame is stepped, so the trim has to happen inside the
    // call.
    for (int i = 0; i < c.messages; ++i) console.HandleLog("m" + std::to_string(i), "", LogType::Log);
    ASSERT_EQ(console.Logs().size(), c.kept);
    // front() and back() are undefined on an empty vector, so a case that keeps nothing ends here.
    if (c.kept == 0) continue;
    EXPECT_EQ(console.Logs().front().message, c.first);
    EXPECT_EQ(console.Logs().back().message, "m" + std::to_string(c.messages - 1));
  }
}

TEST_F(LogGUITest, CollapseHidesAMessageRepeatingTheEntryBefore) {
  struct Case {
    std::vector<std::pair<std::string, LogType>> logged;
    std::vector<std::string> collapsed;
  };
  const auto L = LogType::Log, E = LogType::Error;
  OpenHeadless(800, 600);
  LogGUI& console = MakeConsole();
  Show(console);
  ClickToolbar(Kind::Toggle, "Collapse");
  ASSERT_TRUE(console.Collapse());
  // Only the entry directly before counts, so the last A of A A B A is shown again after B.
  // Messages are compared exactly, including case and trailing spaces, and an empty message is
  // treated like the others.
  for (const Case& c : {Case{{{"A", L}, {"A", L}, {"B", L}, {"A", L}}, {"A", "B", "A"}},
                        Case{{{"A", L}, {"A", E}}, {"A"}},  // types are not compared
                        Case{{{"", L}, {"", L}, {"x", L}}, {"", "x"}},
                        Case{{{"a", L}, {"A", L}, {"A ", L}}, {"a", "A", "A "}}}) {
    // Collapse stays on from case to case while the entries go. The first case ends with "A" and
    // the second starts with "A", which must still be drawn because nothing stands before it after
    // the clear.
    ClickToolbar(Kind::Button, "Clear");
    ASSERT_TRUE(console.Logs().empty());
    for (const auto& [message, type] : c.logged) console.HandleLog(message, "", type);
    engine::Engine::Step();
    EXPECT_EQ(DrawnLabels(), c.collapsed);
  }
}

// The walk over the whole list that the kept row index must agree with.
std::vector<std::size_t> Walk(const std::vector<LogGUI::Log>& logs) {
  std::vector<std::size_t> rows;
  // The first entry has nothing before it and is a row in each non-empty list. A A B A gives the
  // rows 0, 2 and 3.
  for (std::size_t i = 0; i < logs.size(); ++i)
    if (i == 0 || logs[i].message != logs[i - 1].message) rows.push_back(i);
  return rows;
}

TEST_F(LogGUITest, CollapsedRowsMatchTheWalkThroughAppendsTrimsAndClears) {
  OpenHeadless(800, 600);
  LogGUI& console = MakeConsole();
  console.restrictLogCount = true;
  // A low limit makes trims frequent. They are the hard part for a kept index: the remaining rows
  // shift down, and an entry that repeated a dropped one becomes a row. Dropping the first of a a
  // b turns the rows 0, 2 into 0, 1.
  console.maxLogs = 40;
  Show(console);
  // Turn Collapse on by a click, as a user does.
  ClickToolbar(Kind::Toggle, "Collapse");
  ASSERT_TRUE(console.Collapse());

  // A fixed seed gives the same sequence in each run, so the round named in a failure can be
  // reached again.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // From 0 to 4 entries per round, so some rounds step without an append. With only three
    // different letters below, repeats are common.
    int n = static_cast<int>(random() % 5);
    for (int i = 0; i < n; ++i)
      console.HandleLog(std::string(1, static_cast<char>('a' + random() % 3)), "", LogType::Log);
    // Every fiftieth round moves the limit to a value from 5 to 44, so the index also meets a
    // limit that shrinks or grows while entries are held.
    if (round % 50 == 49) console.maxLogs = static_cast<int>(5 + random() % 40);
    engine::Engine::Step();
    ASSERT_EQ(console.ShownEntries(), Walk(console.Logs())) << "round " << round;
  }
}

TEST_F(LogGUITest, TheListShowsMessagesAloneAndCollapseChangesOnlyWhatIsDrawn) {
  OpenHeadless(800, 600);
  LogGUI& console = MakeConsole();
  // Written while the window is still hidden, which must not stop the collecting. The trace is
  // passed along to show that the labels leave it out.
  for (const char* m : {"A", "A", "B", "A"}) engine::Console::Write(LogType::Log, m, "the trace");
  Show(console);
  EXPECT_EQ(DrawnLabels(), (std::vector<std::string>{"A", "A", "B", "A"}));

  ClickToolbar(Kind::Toggle, "Collapse");
  EXPECT_EQ(DrawnLabels(), (std::vector<std::string>{"A", "B", "A"}));
  ClickToolbar(Kind::Toggle, "Collapse");
  EXPECT_EQ(DrawnLabels(), (std::vector<std::string>{"A", "A", "B", "A"}));
  // Four entries remain after both clicks: collapsing filters the drawing and removes nothing from
  // the log.
  EXPECT_EQ(console.Logs().size(), 4u);
}

TEST_F(LogGUITest, ClearEmptiesTheListAndLaterMessagesAppear) {
  OpenHeadless(800, 600);
  LogGUI& console = MakeConsole();
  engine::Console::Log("old");
  Show(console);
  auto clear = FindItem(Kind::Button, "Clear");
  ASSERT_TRUE(clear);
  for (const auto& [kind, caption, tooltip] :
       {std::tuple{Kind::Button, "Clear", "Clear the contents of the console."},
        std::tuple{Kind::Toggle, "Collapse", "Hide repeated messages."}}) {
    auto item = FindItem(kind, caption);
    // The pointer rests just inside the item's top left corner. Each item is hovered in turn, so
    // the tooltip has to belong to the one under the pointer.
    engine::Input::MoveMouse(item->rect.x + 5, item->rect.y + 5);
    engine::Engine::Step(2);
    EXPECT_TRUE(FindItem(Kind::Tooltip, tooltip)) << caption;
  }
  // A line logged between the press and the release of the click does not lose it.
  engine::Input::Click(clear->rect.x + clear->rect.width / 2, clear->rect.y + clear->rect.height / 2);
  engine::Engine::Step();
  engine::Console::Log("between");
  engine::Engine::Step();
  // The clear comes with the release, so it also takes "between", which was logged after the
  // press.
  EXPECT_TRUE(console.Logs().empty());
  engine::Console::Log("new");
  engine::Engine::Step();
  EXPECT_EQ(DrawnLabels(), (std::vector<std::string>{"new"}));
}

TEST_F(LogGUITest, TheToggleKeyFlipsAndAShakeOnlyOpens) {
  LogGUI& console = MakeConsole();
  engine::Engine::Step();
  struct Step {
    std::optional<engine::Vector3> acceleration;
    bool press;
    bool visibleAfter;
  };
  // The squared length is compared with shakeAcceleration, which is 3 by default: 1 + 1 + 1 is not
  // over it, while 1 + 1 + 1.0201 = 3.0201 is.
  const engine::Vector3 still{0, 0, 0}, exactly3{1, 1, 1}, over3{1, 1, 1.01f};
  // Each row starts from the visibility the row before left, so their order matters. The last one
  // presses and shakes a closed console at once: the key opens it and the shake leaves it open.
  // Handled the other way round, the key would close what the shake had opened.
  for (const Step& s : {Step{still, true, true}, Step{still, true, false},  // pressed twice: as before
                        Step{exactly3, false, false},                       // squared length 3: no
                        Step{over3, false, true},                           // over it: opens
                        Step{over3, false, true},                           // shaking an open one
                        Step{still, true, false}, Step{over3, true, true}}) {
    if (s.acceleration) engine::Input::SetAcceleration(*s.acceleration);
    if (s.press) engine::Input::Press(engine::KeyCode::BackQuote);
    engine::Engine::Step();
    EXPECT_EQ(console.Visible(), s.visibleAfter);
  }
  // The acceleration was last set to over3, so with the switch still on a shake could open the
  // console again right after the key closes it.
  console.shakeToOpen = false;
  engine::Input::Press(engine::KeyCode::BackQuote);
  engine::Engine::Step();
  EXPECT_FALSE(console.Visible());
}

TEST_F(LogGUITest, TheWindowIsWhereItsRectangleSaysWithLinesInTheirColours) {
  OpenHeadless(900, 960);  // window: 20, 20, 860 x 280
  // A colour that marks the pixels where nothing was drawn, so the window's extent can be checked
  // by counting them.
  engine::Display::SetClearColor(0, 90, 200);
  LogGUI& console = MakeConsole();
  engine::Console::Error("an error line");
  engine::Console::Warning("a warning line");
  engine::Console::Log("a plain line");
  engine::Console::Exception("an exception line", "trace");
  Show(console);
  engine::Engine::Step();

  auto window = FindItem(Kind::Window, "Console");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->rect, (engine::Rect{20, 20, 860, 280}));
  engine::RgbImage shot = engine::Display::Capture({0, 0, 900, 960});
  auto isClear = [](engine::RgbImage::Rgb p) { return p == engine::RgbImage::Rgb{0, 90, 200}; };
  // The window spans 20 to 880 across and 20 to 300 down. This area stays 5 pixels inside its
  // edges, and the two below lie just above and just under it.
  EXPECT_EQ(engine::testing::CountPixels(shot, {25, 25, 850, 270}, isClear), 0);
  EXPECT_EQ(engine::testing::CountPixels(shot, {0, 0, 900, 18}, isClear), 900 * 18);
  EXPECT_EQ(engine::testing::CountPixels(shot, {0, 305, 900, 600}, isClear), 900 * 600);

  auto inRow = [&](const char* text, auto match) {
    auto item = FindItem(Kind::Label, text);
    // The lambda returns a value, so an ASSERT cannot be used in it. A missing label is reported
    // here and then counts as 0 pixels, which lets the remaining rows be checked.
    EXPECT_TRUE(item) << text;
    return item ? engine::testing::CountPixels(shot, item->rect, match) : 0;
  };
  EXPECT_GT(inRow("an error line", engine::testing::IsRed), 20);
  EXPECT_GT(inRow("an exception line", engine::testing::IsRed), 20);
  EXPECT_GT(inRow("a warning line", engine::testing::IsYellow), 20);
  EXPECT_EQ(inRow("a warning line", engine::testing::IsRed), 0);
  EXPECT_EQ(inRow("a plain line", engine::testing::IsRed), 0);
  EXPECT_EQ(inRow("a plain line", engine::testing::IsYellow), 0);
  EXPECT_FALSE(FindItem(Kind::Label, "trace"));
}

TEST_F(LogGUITest, ADragOnTheTitleBarMovesTheWindowForGood) {
  OpenHeadless(800, 900);
  LogGUI& console = MakeConsole();
  Show(console);
  engine::Input::MoveMouse(200, 30);
  engine::Input::PressMouse(0);
  // The press needs a frame of its own at the old position, so that the next move is measured from
  // there.
  engine::Engine::Step();
  engine::Input::MoveMouse(260, 130);
  engine::Engine::Step();
  engine::Input::ReleaseMouse(0);
  engine::Engine::Step(2);
  // The pointer went 60 across and 100 down, so the corner goes from 20, 20 to 80, 120. The size
  // stays 800 - 40 by 900 / 3 - 40.
  EXPECT_EQ(console.WindowRect(), (engine::Rect{80, 120, 760, 260}));
  EXPECT_EQ(FindItem(Kind::Window, "Console")->rect, console.WindowRect());
}

TEST_F(LogGUITest, AHundredThousandEntriesLayOutOnlyTheVisibleRows) {
  OpenHeadless(800, 900);
  LogGUI& console = MakeConsole();
  // The log is not restricted by default, so the whole hundred thousand is kept and only the
  // drawing is limited.
  for (int i = 0; i < 100000; ++i) console.HandleLog("entry " + std::to_string(i), "", LogType::Log);
  Show(console);
  EXPECT_LT(DrawnLabels().size(), 30u);
  // The list opens at its top, with the oldest entry, and does not jump to the newest.
  EXPECT_EQ(DrawnLabels().front(), "entry 0");
}

}  // namespace

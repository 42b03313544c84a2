/*
 * Tests the component that puts the updater's panels on a terminal: it asks the two questions,
 * presses the matching button on a yes, ends the run on a no and draws the download's progress as
 * a bar. A test builds the component with MakePanels, shows a panel with Show, types answers with
 * Type and runs frames with Engine::Step. It then compares the presses counted, the exit code and
 * the text on the screen. The screen is a temporary file, or a PtyScreen where the redrawing
 * itself matters.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Locale/Localization.h"
#include "Locale/LocalizedText.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/TestSupport.h"
#include "engine/ui/Slider.h"
#include "tests/tools/player/PtyScreen.h"
#include "tools/player/TerminalPanels.h"

namespace {

using player::TerminalPanels;

// The bar has 30 cells, so 0.5 fills 15 of them. Values outside 0 to 1 are held to the nearer end,
// and NaN draws an empty bar. The percentage is a text passed in and not worked out from the
// value, which is why "0%" stands beside a full bar here.
TEST(TerminalPanelsLineTest, TheBarFollowsTheSliderValue) {
  const struct {
    float value;
    const char* line;
  } cases[] = {
      {0.0f, "[------------------------------] 0%  Downloading 0.00MB/2.00MB"},
      {0.5f, "[###############---------------] 0%  Downloading 0.00MB/2.00MB"},
      {1.0f, "[##############################] 0%  Downloading 0.00MB/2.00MB"},
      {1.5f, "[##############################] 0%  Downloading 0.00MB/2.00MB"},
      {-1.0f, "[------------------------------] 0%  Downloading 0.00MB/2.00MB"},
      {std::nanf(""), "[------------------------------] 0%  Downloading 0.00MB/2.00MB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TerminalPanels::ProgressLine(c.value, "0%", "Downloading 0.00MB/2.00MB"), c.line) << c.value;
}

// The boot scene's panels and an updater that is never created (its object is inactive), so only
// this component acts on them. A press is counted and hides its panel, as the updater's own
// listeners do. Input is a pipe, or a pseudo-terminal when a person is at the keyboard.
class TerminalPanelsTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    screen_ = std::tmpfile();
    ASSERT_NE(screen_, nullptr);

    auto* updaterObject = engine::Object::Create("Updater");
    // Must come before AddComponent, so that the updater does not come to life and work the panels
    // itself.
    updaterObject->SetActive(false);
    updater_ = updaterObject->AddComponent<RemoteContentUpdater>();
    auto* canvas = engine::Object::Create("Canvas");
    auto child = [](engine::Object* parent, const char* name) {
      auto* object = engine::Object::Create(name);
      object->GetTransform().SetParent(&parent->GetTransform());
      return object;
    };
    auto button = [&](engine::Object* panel, int& presses) {
      auto* b = child(panel, "Button")->AddComponent<engine::Button>();
      // The panel pointer is captured by value, because the parameter is gone by the time of a
      // press. The counter is a fixture member and outlives the call, so a reference to it is
      // enough.
      b->AddListener([panel, &presses] {
        ++presses;
        panel->SetActive(false);
      });
      return b;
    };
    confirm_ = child(canvas, "Confirm");
    confirmText_ = child(confirm_, "Info")->AddComponent<engine::TextLabel>();
    updater_->DownloadConfirmPanel = confirm_;
    updater_->DownloadConfirmInfo = confirmText_->GetObject().AddComponent<Wrenfel::Locale::LocalizedText>();
    updater_->DownloadConfirmButton = button(confirm_, confirmPresses_);
    retryCheck_ = child(canvas, "RetryCheck");
    retryCheckText_ = child(retryCheck_, "Info")->AddComponent<engine::TextLabel>();
    updater_->RetryCheckUpdatePanel = retryCheck_;
    updater_->RetryCheckUpdateButton = button(retryCheck_, retryCheckPresses_);
    progress_ = child(canvas, "Progress");
    progressText_ = child(progress_, "Info")->AddComponent<engine::TextLabel>();
    updater_->DownloadProgressPanel = progress_;
    updater_->DownloadProgressInfo =
        progressText_->GetObject().AddComponent<Wrenfel::Locale::LocalizedText>();
    updater_->DownloadProgressSlider = child(progress_, "Bar")->AddComponent<engine::Slider>();
    updater_->DownloadProgressText = child(progress_, "Percent")->AddComponent<engine::TextLabel>();
    // All panels start hidden, so a frame run before Show has nothing to ask or draw.
    for (auto* panel : {confirm_, retryCheck_, progress_}) panel->SetActive(false);
  }
  // The terminal goes first, since it was given the streams and the input descriptor that are
  // closed after it. A descriptor of -1 was never opened, or was closed by the test itself.
  void TearDown() override {
    terminal_.reset();
    ptyScreen_.reset();
    for (int fd : {master_, input_, typing_})
      if (fd >= 0) ::close(fd);
    if (screen_) std::fclose(screen_);
    EngineTest::TearDown();
  }

  // The component, reading a pipe, or a pseudo-terminal when person is set; it writes to a file,
  // or with terminalScreen to a pseudo-terminal that also takes the console messages.
  void MakePanels(bool person, bool answerConfirmation, bool terminalScreen = false) {
    if (person) {
      ASSERT_EQ(::openpty(&master_, &input_, nullptr, nullptr, nullptr), 0);
      // What is written to the master side arrives as keyboard input on input_. The duplicate
      // gives typing_ a descriptor of its own, so TearDown can close both without closing one
      // twice.
      typing_ = ::dup(master_);
    } else {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      input_ = fds[0];
      typing_ = fds[1];
    }
    if (terminalScreen) {
      ptyScreen_ = std::make_unique<player::testing::PtyScreen>();
      ASSERT_NE(ptyScreen_->Out(), nullptr);
      terminal_ = std::make_unique<player::TerminalIo>(input_, ptyScreen_->Out(), ptyScreen_->Out());
    } else {
      terminal_ = std::make_unique<player::TerminalIo>(input_, screen_);
    }
    auto* panels = engine::Object::Create("Terminal")->AddComponent<TerminalPanels>();
    panels->Updater = updater_;
    panels->RetryCheckText = retryCheckText_;
    panels->Io = terminal_.get();
    panels->AnswerConfirmation = answerConfirmation;
  }
  // A pseudo-terminal in its default line mode hands text to the reader once the line break
  // arrives, so answers end in "\n". Its echo goes back to the master side and therefore does not
  // show up in Screen().
  void Type(const std::string& text) {
    ASSERT_EQ(::write(typing_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Shows a panel, then writes its text (showing it lets its locale binder empty the label).
  void Show(engine::Object* panel, engine::TextLabel* text, const std::string& words) {
    panel->SetActive(true);
    text->SetText(words);
  }
  // Gives everything written since the test began, not just what is new. Reading to the end leaves
  // the file position there, so later output is appended.
  std::string Screen() {
    std::fflush(screen_);
    std::rewind(screen_);
    std::string text;
    for (int c; (c = std::fgetc(screen_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

  // The engine objects and components below are plain pointers that the fixture does not delete.
  RemoteContentUpdater* updater_ = nullptr;
  engine::Object* confirm_ = nullptr;
  engine::Object* retryCheck_ = nullptr;
  engine::Object* progress_ = nullptr;
  engine::TextLabel* confirmText_ = nullptr;
  engine::TextLabel* retryCheckText_ = nullptr;
  engine::TextLabel* progressText_ = nullptr;
  int confirmPresses_ = 0;
  int retryCheckPresses_ = 0;
  std::FILE* screen_ = nullptr;
  std::unique_ptr<player::TerminalIo> terminal_;
  std::unique_ptr<player::testing::PtyScreen> ptyScreen_;
  // input_ is the end the component reads and typing_ the end Type writes to; master_ is open only
  // when a person is at the keyboard.
  int master_ = -1, input_ = -1, typing_ = -1;
};

TEST_F(TerminalPanelsTest, YesAnswersTheConfirmationWithoutATerminal) {
  MakePanels(false, true);
  engine::Engine::Step();
  EXPECT_EQ(Screen(), "");  // nothing shown, nothing drawn
  Show(confirm_, confirmText_, "Download 12.50 MB?");
  // The first press hides the panel, so the further frames must not press again or repeat the
  // question.
  engine::Engine::Step(3);
  EXPECT_EQ(confirmPresses_, 1);
  EXPECT_EQ(Screen(), "Download 12.50 MB? [y/n] yes (--yes)\n");
  EXPECT_FALSE(engine::Application::QuitRequested());
}

struct NoAnswerCase {
  const char* name;
  bool yes;
  bool retry;  // the retry-check question, which --yes does not answer
};
// Lets GoogleTest print a failing case by its name and not as raw bytes; it is found because it
// shares the struct's namespace.
void PrintTo(const NoAnswerCase& c, std::ostream* out) { *out << c.name; }

class TerminalPanelsNoAnswerTest : public TerminalPanelsTest,
                                   public ::testing::WithParamInterface<NoAnswerCase> {};

TEST_P(TerminalPanelsNoAnswerTest, WithoutATerminalOnlyYesAnswersAndOnlyTheConfirmation) {
  MakePanels(false, GetParam().yes);
  if (GetParam().retry) {
    Show(retryCheck_, retryCheckText_, "Try again?");
  } else {
    Show(confirm_, confirmText_, "Download?");
  }
  // The pipe is empty but its writing end is still open, so the run stops for want of a terminal
  // and not because the input ended.
  engine::Engine::Step();
  EXPECT_TRUE(engine::Application::QuitRequested());
  EXPECT_EQ(engine::Application::ExitCode(), TerminalPanels::kExitNoAnswer);
  EXPECT_EQ(confirmPresses_ + retryCheckPresses_, 0);
}

// Of the four combinations, the confirmation with yes is left out, as it is the one that gets an
// answer. The names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalPanelsNoAnswerTest,
                         ::testing::Values(NoAnswerCase{"ConfirmWithoutYes", false, false},
                                           NoAnswerCase{"RetryWithYes", true, true},
                                           NoAnswerCase{"RetryWithoutYes", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalPanelsTest, APersonAnswersYesOrNoAndIsAskedAgainForAnythingElse) {
  MakePanels(true, false);
  Show(confirm_, confirmText_, "Download?");
  engine::Engine::Step(2);
  EXPECT_EQ(confirmPresses_, 0);  // waits for the answer while the frames go on
  Type("maybe\n");
  engine::Engine::Step(2);
  EXPECT_EQ(confirmPresses_, 0);
  Type("Y\n");
  engine::Engine::Step(2);
  EXPECT_EQ(confirmPresses_, 1);
  // Several frames passed while waiting, yet the question stands here once; "maybe" brought a
  // short reminder and not the whole question again.
  EXPECT_EQ(Screen(), "Download? [y/n] Please answer y or n: ");

  Show(retryCheck_, retryCheckText_, "Try again?");
  engine::Engine::Step();
  Type("yes\n");
  engine::Engine::Step();
  EXPECT_EQ(retryCheckPresses_, 1);
  // Shown again after the retry, it is a new question; "no" ends the run.
  Show(retryCheck_, retryCheckText_, "Try again?");
  engine::Engine::Step();
  Type("n\n");
  engine::Engine::Step();
  EXPECT_EQ(retryCheckPresses_, 1);
  EXPECT_EQ(engine::Application::ExitCode(), TerminalPanels::kExitDeclined);
  // The whole output so far: the retry question appears twice because its panel was hidden by the
  // press and then shown again.
  EXPECT_EQ(
      Screen(),
      "Download? [y/n] Please answer y or n: Try again? [y/n] Try again? [y/n] Answered no: stopping.\n");
}

TEST_F(TerminalPanelsTest, WithoutTheLocaleTextsEachQuestionSaysWhatItAsks) {
  MakePanels(true, false);
  // An empty label stands for missing locale texts; the component then falls back on its own
  // wording, checked below.
  Show(confirm_, confirmText_, "");
  engine::Engine::Step();
  Type("y\n");
  engine::Engine::Step(2);
  confirm_->SetActive(false);
  Show(retryCheck_, retryCheckText_, "");
  engine::Engine::Step();
  EXPECT_EQ(Screen(),
            "Download the missing game content? [y/n] "
            "The content check failed (see the error above). Check again? [y/n] ");
}

TEST_F(TerminalPanelsTest, TheEndOfTheInputCountsAsNo) {
  MakePanels(true, false);
  Show(retryCheck_, retryCheckText_, "Try again?");
  engine::Engine::Step();
  // Both descriptors refer to the master side, and the terminal hangs up only when the last of
  // them is closed. Setting them to -1 keeps TearDown from closing them again.
  for (int* fd : {&master_, &typing_}) {
    ::close(*fd);
    *fd = -1;
  }
  engine::Engine::Step(2);
  EXPECT_EQ(retryCheckPresses_, 0);
  EXPECT_TRUE(engine::Application::QuitRequested());
  // The same code as for a typed "no", unlike the run without a terminal, which ends with
  // kExitNoAnswer.
  EXPECT_EQ(engine::Application::ExitCode(), TerminalPanels::kExitDeclined);
}

TEST_F(TerminalPanelsTest, TheProgressPanelIsDrawnOnceTheDownloadReportsFigures) {
  MakePanels(false, false);
  // The label still holds its unfilled {0}, and the slider and percentage have not been set.
  Show(progress_, progressText_, "Downloading {0}");
  engine::Engine::Step();
  EXPECT_EQ(Screen(), "");  // no figures yet
  updater_->DownloadProgressSlider->SetValue(0.5f);
  updater_->DownloadProgressText->SetText("50%");
  progressText_->SetText("Downloading 1.00MB/2.00MB");
  // Two frames with the same figures give one line, since off a terminal a redraw prints only when
  // the line changes.
  engine::Engine::Step(2);
  progress_->SetActive(false);
  engine::Engine::Step();
  EXPECT_EQ(Screen(), "[###############---------------] 50%  Downloading 1.00MB/2.00MB\n");
}

// On a terminal with --yes the retry question is still the person's to answer.
TEST_F(TerminalPanelsTest, YesLeavesTheRetryQuestionToThePerson) {
  MakePanels(true, true);
  Show(retryCheck_, retryCheckText_, "Try again?");
  // With --yes the confirmation would be pressed by now; the retry question is asked once and
  // keeps waiting, without ending the run.
  engine::Engine::Step(3);
  EXPECT_EQ(retryCheckPresses_, 0);
  EXPECT_FALSE(engine::Application::QuitRequested());
  EXPECT_EQ(Screen(), "Try again? [y/n] ");
  Type("y\n");
  engine::Engine::Step();
  EXPECT_EQ(retryCheckPresses_, 1);
}

// What the person sees: a log line during the download goes above the bar, whole; once the
// panel closes no bar is left.
TEST_F(TerminalPanelsTest, OnATerminalTheBarKeepsItsOwnLineAndGoesWithItsPanel) {
  MakePanels(true, false, true);
  Show(progress_, progressText_, "Downloading 0.50MB/2.00MB");
  updater_->DownloadProgressSlider->SetValue(0.25f);
  updater_->DownloadProgressText->SetText("25%");
  engine::Engine::Step();
  // Logged between two frames while the 25% bar is on the screen, so the message has to take the
  // bar's line and push the bar below it.
  terminal_->Log(engine::LogType::Log, "Remote bundle to download: code.bundle", "");
  updater_->DownloadProgressSlider->SetValue(0.5f);
  updater_->DownloadProgressText->SetText("50%");
  progressText_->SetText("Downloading 1.00MB/2.00MB");
  engine::Engine::Step();
  // No trace of the 25% bar may remain: the new one was drawn in its place.
  EXPECT_EQ(ptyScreen_->Lines(),
            (std::vector<std::string>{"Remote bundle to download: code.bundle",
                                      "[###############---------------] 50%  Downloading 1.00MB/2.00MB"}));
  progress_->SetActive(false);
  // The component needs this frame to notice the hidden panel and take the bar away before the
  // next message.
  engine::Engine::Step();
  terminal_->Log(engine::LogType::Log, "Download remote bundles succeeded", "");
  // The message stands where the bar was; the empty last entry is the line the cursor is on.
  EXPECT_EQ(ptyScreen_->Lines(), (std::vector<std::string>{"Remote bundle to download: code.bundle",
                                                           "Download remote bundles succeeded", ""}));
}

}  // namespace

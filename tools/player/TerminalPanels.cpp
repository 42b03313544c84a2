/*
 * Compares, once per GUI pass, the question the updater's panels show with the one already asked.
 * A new question is printed once, later passes poll for its answer without blocking, and a yes
 * presses the matching engine button so that the updater itself carries on. The progress bar is
 * drawn only while no question is open. Declined or unanswerable questions end the run through
 * Application::Quit.
 */
#include "tools/player/TerminalPanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Application.h"
#include "engine/ui/Slider.h"

namespace player {

namespace {

bool Shows(const engine::Ref<engine::Object>& object) {
  return !object.IsNull() && object->ActiveInHierarchy();
}

std::string LabelText(const engine::TextLabel* label) {
  return label != nullptr ? label->Text() : std::string();
}

// A null component and a missing label both give empty text, which QuestionText replaces with a
// fallback and ProgressLine leaves out.
template <class T>
std::string TextOn(const engine::Ref<T>& component) {
  if (component.IsNull()) return {};
  return LabelText(component->template GetComponent<engine::TextLabel>());
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::string TerminalPanels::ProgressLine(float fraction, const std::string& percent,
                                         const std::string& info) {
  // NaN would pass through clamp, and converting it to int is undefined, so any non-finite value
  // counts as 0.
  const float clamped = std::clamp(std::isfinite(fraction) ? fraction : 0.0f, 0.0f, 1.0f);
  // Rounds to the nearest cell: 0.25 * 30 + 0.5 = 8 gives 8 "#" and 22 "-". The clamp keeps filled
  // within 0 to 30, so neither string length can be negative.
  const int filled = static_cast<int>(clamped * kBarWidth + 0.5f);
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
  if (!percent.empty()) line += " " + percent;
  if (!info.empty()) line += "  " + info;
  return line;
}

// The order is a priority: when several panels are visible, the failed check wins over the
// confirmation, and that over the download retry.
TerminalPanels::Question TerminalPanels::Shown() const {
  if (Updater.IsNull()) return Question::None;
  const auto& updater = *Updater;
  if (Shows(updater.RetryCheckUpdatePanel)) return Question::RetryCheck;
  if (Shows(updater.DownloadConfirmPanel)) return Question::Confirm;
  const auto& retry = updater.RetryDownloadShowObjects;
  // all_of is true for an empty list, so without the first test an unfilled list would count as a
  // question on screen.
  if (!retry.empty() && std::all_of(retry.begin(), retry.end(), Shows)) return Question::RetryDownload;
  return Question::None;
}

std::string TerminalPanels::QuestionText(Question question) const {
  // Without the locale's texts each question still says what it asks.
  switch (question) {
    case Question::Confirm: {
      const std::string text = TextOn(Updater->DownloadConfirmInfo);
      return text.empty() ? "Download the missing game content?" : text;
    }
    case Question::RetryCheck: {
      const std::string text = LabelText(RetryCheckText.Get());
      return text.empty() ? "The content check failed (see the error above). Check again?" : text;
    }
    case Question::RetryDownload: {
      const std::string text = LabelText(RetryDownloadText.Get());
      return text.empty() ? "The content download failed (see the error above). Download again?" : text;
    }
    case Question::None:
      break;
  }
  return {};
}

engine::Button* TerminalPanels::ButtonOf(Question question) const {
  switch (question) {
    case Question::Confirm:
      return Updater->DownloadConfirmButton.Get();
    case Question::RetryCheck:
      return Updater->RetryCheckUpdateButton.Get();
    case Question::RetryDownload:
      return Updater->RetryDownloadButton.Get();
    case Question::None:
      break;
  }
  return nullptr;
}

void TerminalPanels::OnGuiPass() {
  if (Io == nullptr || engine::Application::QuitRequested()) return;
  const Question shown = Shown();
  // Any change drops the pending wait, so an answer typed late cannot press a button whose panel
  // has gone.
  if (shown != asked_) {
    asked_ = shown;
    waiting_ = false;
    if (shown != Question::None) Ask(shown);
  } else if (waiting_) {
    TakeAnswer();
  }
  // Tests asked_ rather than shown: Ask and TakeAnswer reset it when they press a button, so
  // progress can appear in the same pass.
  if (asked_ == Question::None && Shows(Updater->DownloadProgressPanel)) {
    DrawProgress();
  } else if (asked_ == Question::None) {
    Io->EndRedraw();
  }
}

void TerminalPanels::Ask(Question question) {
  Io->Write(QuestionText(question) + " [y/n] ");
  // Checked before the terminal test, so that a script without a terminal gets past the
  // confirmation.
  if (question == Question::Confirm && AnswerConfirmation) {
    Io->Write("yes (--yes)\n");
    if (auto* button = ButtonOf(question)) button->Press();
    // Whatever the press showed is looked at afresh next frame.
    asked_ = Question::None;
    return;
  }
  if (!Io->InputIsTerminal()) {
    Io->Write("\n");
    std::fprintf(
        stderr, "%s\n",
        question == Question::Confirm
            ? "wrenfel-player: standard input is not a terminal, so nobody can answer; run with --yes "
              "to confirm the download from a script"
            : "wrenfel-player: standard input is not a terminal, so nobody can answer the retry "
              "question (--yes answers only the download confirmation); stopping");
    // asked_ keeps the question, and OnGuiPass returns early once a quit is requested, so it is
    // not asked again.
    engine::Application::Quit(kExitNoAnswer);
    return;
  }
  waiting_ = true;
  // A line that is already waiting answers in this same pass.
  TakeAnswer();
}

void TerminalPanels::TakeAnswer() {
  auto line = Io->PollLine();
  if (!line && !Io->AtEnd()) return;
  // Input that ended without a line counts as "n". A last "y" without a line break arrives as a
  // line while AtEnd() is already true, and is still accepted because yes is tested first.
  const std::string answer = line ? Lower(*line) : std::string("n");
  if (answer == "y" || answer == "yes") {
    waiting_ = false;
    asked_ = Question::None;
    // asked_ was just cleared, so the button comes from what is shown now. If the panel stays open
    // after the press, the next pass asks again.
    if (auto* button = ButtonOf(Shown())) button->Press();
  } else if (answer == "n" || answer == "no" || Io->AtEnd()) {
    waiting_ = false;
    // An unrecognised last line, such as "maybe" at the end of the input, also lands here, as no
    // further answer can come.
    Io->Write(Io->AtEnd() && !line ? "\nThe input ended without an answer: stopping.\n"
                                   : "Answered no: stopping.\n");
    engine::Application::Quit(kExitDeclined);
  } else {
    Io->Write("Please answer y or n: ");
  }
}

void TerminalPanels::DrawProgress() {
  const auto& updater = *Updater;
  // Until the download reports its first status the panel holds no figures worth drawing.
  const std::string percent = LabelText(updater.DownloadProgressText.Get());
  if (percent.empty()) return;
  // Without a slider the bar is drawn empty, and the texts still appear.
  const float value =
      updater.DownloadProgressSlider.IsNull() ? 0.0f : updater.DownloadProgressSlider->NormalizedValue();
  Io->Redraw(ProgressLine(value, percent, TextOn(updater.DownloadProgressInfo)));
}

// Io is borrowed and must still exist here; main destroys the objects while its TerminalIo is in
// scope.
void TerminalPanels::OnDestroying() {
  if (Io != nullptr) Io->EndRedraw();
}

}  // namespace player

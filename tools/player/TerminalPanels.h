#pragma once
// The boot scene's update panels drawn in the terminal, and the player's answers to them.
//
// The panels stay ordinary engine objects that RemoteContentUpdater shows and hides; this
// component looks at them once per frame, in the GUI pass, and draws what is shown:
//   confirm panel          its text as a question, "[y/n]"; yes presses the confirm button
//   progress panel         a progress bar from the slider, the percent text and the size text,
//                          redrawn in place on a line of its own on a terminal (other output
//                          goes above it), a line per change elsewhere; wiped when the panel
//                          closes or a question takes its place
//   retry-check panel      its text as a question; yes presses its retry button
//   retry-download objects their text as a question; yes presses the retry-download button
// --yes answers the confirmation, and nothing else. Any other question is asked when standard
// input is a terminal; without one the player says why it cannot go on and quits with
// kExitNoAnswer, as it does at the confirmation without --yes. A "no" (or the end of the input)
// quits with kExitDeclined.
// Main thread only.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Entity.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextLabel.h"
#include "launcher/RemoteContentUpdater.h"
#include "tools/player/TerminalIo.h"

namespace player {

class TerminalPanels : public engine::Component {
 public:
  static constexpr int kExitDeclined = 3;
  static constexpr int kExitNoAnswer = 4;
  static constexpr int kBarWidth = 30;

  // Set by the boot scene.
  engine::Ref<::RemoteContentUpdater> Updater;
  engine::Ref<engine::TextLabel> RetryCheckText;
  engine::Ref<engine::TextLabel> RetryDownloadText;
  TerminalIo* Io = nullptr;
  bool AnswerConfirmation = false;  // --yes

  // "[#######-----] 25%  Downloading 1.00MB/4.00MB" for a slider value, percent and size text.
  static std::string ProgressLine(float fraction, const std::string& percent, const std::string& info);

 protected:
  void OnGuiPass() override;
  void OnDestroying() override;

 private:
  enum class Question { None, Confirm, RetryCheck, RetryDownload };

  Question Shown() const;
  std::string QuestionText(Question question) const;
  engine::Button* ButtonOf(Question question) const;
  void Ask(Question question);
  void TakeAnswer();
  void DrawProgress();

  Question asked_ = Question::None;
  bool waiting_ = false;
};

}  // namespace player

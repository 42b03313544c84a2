#pragma once
// Tells the person at the terminal what the start-up chose while it runs: the analytics server
// once the analytics start has picked one, and the locale each time one is loaded. The chain
// itself only logs its steps; these are the two outcomes a player of the demo wants to see.
// Main thread only.
#include <string>

#include "engine/core/Component.h"
#include "tools/player/TerminalIo.h"

namespace player {

class BootReport : public engine::Component {
 public:
  TerminalIo* Io = nullptr;

 protected:
  void OnCreated() override;
  void OnFrame() override;
  void OnDestroying() override;

 private:
  void ReportAnalytics();

  bool analyticsReported_ = false;
  int localeSubscription_ = 0;
};

}  // namespace player

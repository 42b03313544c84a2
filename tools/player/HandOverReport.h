#pragma once
// Tells when the start-up ends: the first scene load after the boot scene is the hand-over to the
// game, so the player reports that scene's name, the frame it started in and the real time since
// the player began.
#include <chrono>

#include "tools/player/TerminalIo.h"

namespace player {

// Puts a watcher on an object kept across scene loads; in the frame in which the next scene has
// loaded, before that scene's start calls, it writes the line once and goes.
void ReportHandOver(TerminalIo& io, std::chrono::steady_clock::time_point started);

}  // namespace player

#include "tools/player/HandOverReport.h"

#include <memory>
#include <string>

#include "engine/core/FrameHooks.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"

namespace player {

void ReportHandOver(TerminalIo& io, std::chrono::steady_clock::time_point started) {
  auto id = std::make_shared<int>(0);
  *id = engine::AddFrameHook([&io, started, id] {
    // Frame hooks run right after the frame's scene load: the boot scene is load 1.
    if (engine::Scenes::LoadCount() < 2) return;
    const auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", elapsed.count());
    io.Write("Start-up handed over to the scene " + engine::Scenes::LoadedName() + " in frame " +
             std::to_string(engine::Time::FrameCount()) + ", " + ms + " ms after the player started\n");
    engine::RemoveFrameHook(*id);
  });
}

}  // namespace player

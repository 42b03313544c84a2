#include "tools/player/HandOverReport.h"

#include <cstdio>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/MessageQueue.h"
#include "engine/core/Object.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"

namespace player {

namespace {

constexpr const char* kWatchName = "HandOverReport";
constexpr const char* kLook = "Look";

// Looks once a frame, in the frame's message phase: after the frame's scene load (at its start,
// or right after its frame hooks when the content catalog asked for it there) and before the
// start calls of what that load built, so the line comes before anything the next scene writes.
// A message posted now is delivered in the next frame, so each look asks for the next one.
class HandOverWatch : public engine::Component {
 public:
  TerminalIo* Io = nullptr;
  std::chrono::steady_clock::time_point Started;

 protected:
  void OnCreated() override {
    ExposeMethod(kLook, [this] { Look(); });
    engine::MessageQueue::Post(kWatchName, kLook, "");
  }

 private:
  void Look() {
    // The boot scene is load 1.
    if (Io == nullptr) return;
    if (engine::Scenes::LoadCount() < 2) {
      engine::MessageQueue::Post(kWatchName, kLook, "");
      return;
    }
    const auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", elapsed.count());
    Io->Write("Start-up handed over to the scene " + engine::Scenes::LoadedName() + " in frame " +
              std::to_string(engine::Time::FrameCount()) + ", " + ms + " ms after the player started\n");
    Io = nullptr;
    engine::Destroy(&GetObject());
  }
};

}  // namespace

void ReportHandOver(TerminalIo& io, std::chrono::steady_clock::time_point started) {
  auto* object = engine::Object::Create(kWatchName);
  engine::KeepAcrossSceneLoads(object);
  auto* watch = object->AddComponent<HandOverWatch>();
  watch->Io = &io;
  watch->Started = started;
}

}  // namespace player

// Frames of the developer screens on a headless 1280 x 720 display.
//   - The log console, visible, with 100,000 entries against 100: the list lays out only its
//     visible rows, so the frame must not grow with the entries.
//   - The bridge test screen (its scene, 26 buttons) against an empty screen: its frame must stay
//     under 4 ms, and the ratio shows what the widgets add to a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "bench/Package/BenchRatio.h"
#include "devtools/LogGUI.h"
#include "devtools/TestScenes.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/gui/Display.h"
#include "sdkbridge/FennickMobile.h"
#include "sdkbridge/FennickMobileManger.h"
#include "sdkbridge/FennickMobileServicesManger.h"

namespace engine::testing {
void ResetEngine();
}

namespace {

// The reset closes the display of the previous run too.
void FreshDisplay() {
  engine::testing::ResetEngine();
  engine::Console::SetEcho(false);
  engine::Display::Open({engine::DisplayMode::Headless, 1280, 720, "bench"});
}

void ConsoleFrame(benchmark::State& state, int entries) {
  FreshDisplay();
  auto* console = engine::Object::Create("Console")->AddComponent<LogGUI>();
  for (int i = 0; i < entries; ++i)
    console->HandleLog("entry " + std::to_string(i) + ": a line of the engine log as the game writes it", "",
                       i % 7 == 0 ? engine::LogType::Warning : engine::LogType::Log);
  engine::Input::Press(engine::KeyCode::BackQuote);
  engine::Engine::Step(3);
  for (auto _ : state) engine::Engine::Step();
  if (!console->Visible()) state.SkipWithError("the console did not open");
}

// The bridge test scene as the player opens it (the 26 buttons, the bridge started, the console
// hidden), or an empty screen.
void ScreenFrame(benchmark::State& state, bool bridgeTestScreen) {
  FreshDisplay();
  if (bridgeTestScreen) {
    FennickMobileManger::ResetForTests();
    FennickMobileServicesManger::ResetForTests();
    FennickMobile::ResetForTests();
    devtools::RegisterTestScenes();
    engine::Scenes::Load(devtools::kBridgeTestScene);
  }
  engine::Engine::Step(2);
  if (bridgeTestScreen && engine::FindObject("Content")->GetTransform().ChildCount() != 26)
    state.SkipWithError("the bridge test screen did not make its 26 buttons");
  for (auto _ : state) engine::Engine::Step();
}

// The median of each benchmark, in milliseconds.
class FrameTimes : public MedianReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    MedianReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        ms_[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000;
  }
  double Ms(const std::string& name) const {
    auto found = ms_.find(name);
    return found == ms_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> ms_;
};

void Register(const char* name, std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark(name, [run](benchmark::State& state) { run(state); })
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(7)
      ->ReportAggregatesOnly();
}

}  // namespace

int main(int argc, char** argv) {
  Register("ConsoleFrame100", [](benchmark::State& s) { ConsoleFrame(s, 100); });
  Register("ConsoleFrame100000", [](benchmark::State& s) { ConsoleFrame(s, 100000); });
  Register("EmptyScreenFrame", [](benchmark::State& s) { ScreenFrame(s, false); });
  Register("BridgeTestScreenFrame", [](benchmark::State& s) { ScreenFrame(s, true); });
  InitializeInterleaved(argc, argv);
  FrameTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  engine::Display::Close();

  double speed = reporter.Speed("ConsoleFrame100000", "ConsoleFrame100");
  const double bridge = reporter.Ms("BridgeTestScreenFrame"), empty = reporter.Ms("EmptyScreenFrame");
  std::printf(
      "\nframe of the bridge test screen at 1280 x 720, headless: %.3f ms (goal < 4 ms); empty screen: %.3f "
      "ms\n",
      bridge, empty);
  std::printf("ratio: bridge test screen frame vs empty screen frame = %.2f (goal <= 8)\n",
              empty > 0 ? bridge / empty : 0);
  std::printf("ratio: console frame with 100000 entries vs 100 entries = %.2f (goal <= 1.5)\n",
              speed > 0 ? 1 / speed : 0);
  return 0;
}

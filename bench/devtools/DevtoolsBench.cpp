// Frames of the developer screens on a headless 1280 x 720 display.
//   - The log console, visible, with 100,000 entries against 100: the list lays out only its
//     visible rows, so the frame must not grow with the entries.
//   - The button list with the bridge test screen's 26 buttons against an empty screen (absolute
//     times: the anchor only shows what a frame costs without widgets).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/Package/BenchRatio.h"
#include "devtools/LogGUI.h"
#include "devtools/ScroolTest.h"
#include "engine/catalog/Assets.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/gui/Display.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"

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

std::shared_ptr<const engine::Sprite> Solid() {
  engine::RgbImage pixel(1, 1);
  pixel.Set(0, 0, {40, 90, 200});
  auto texture = std::make_shared<engine::Texture>(engine::Texture{"solid", pixel.EncodePng()});
  return std::make_shared<engine::Sprite>(engine::Sprite{"solid", {0, 0, 1, 1}, texture});
}

// The bridge test screen's list: 26 captions in two columns, as its start-up lays them out.
void BuildButtonScreen() {
  auto sprite = Solid();
  auto* view = engine::Object::Create("List");
  view->AddComponent<engine::LayoutRect>();
  auto* scroll = view->AddComponent<engine::ScrollView>();
  view->AddComponent<engine::Image>()->SetSprite(sprite);
  auto* content = engine::Object::Create("Content");
  content->GetTransform().SetParent(&view->GetTransform());
  content->AddComponent<engine::GridLayout>();
  scroll->SetContent(content);
  auto* holder = engine::Object::Create("Templates");
  holder->SetActive(false);
  auto* button = engine::Object::Create("Button");
  button->GetTransform().SetParent(&holder->GetTransform());
  button->AddComponent<engine::LayoutRect>();
  button->AddComponent<engine::Image>()->SetSprite(sprite);
  button->AddComponent<engine::Button>();
  auto* text = engine::Object::Create("Text");
  text->GetTransform().SetParent(&button->GetTransform());
  text->AddComponent<engine::TextLabel>();

  auto* list = engine::Object::Create("ScroolTest")->AddComponent<ScroolTest>();
  list->btnObj = button;
  list->parentTrans = content;
  list->scrollViewObj = view;
  std::vector<std::string> captions;
  for (int i = 0; i < 26; ++i) captions.push_back(i % 2 ? "load\nApp Open" : "GameCenter 登录");
  const float w = 1280, h = 720;
  list->InitScrollview(captions, {w / 2, h / 3, 0}, {w - 20, h * 0.5f}, {(w - 20 - 10) * 0.5f, 100});
}

void ButtonScreenFrame(benchmark::State& state, bool buttons) {
  FreshDisplay();
  if (buttons) BuildButtonScreen();
  engine::Engine::Step(2);
  for (auto _ : state) engine::Engine::Step();
}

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
  Register("EmptyScreenFrame", [](benchmark::State& s) { ButtonScreenFrame(s, false); });
  Register("ButtonScreenFrame26", [](benchmark::State& s) { ButtonScreenFrame(s, true); });
  InitializeInterleaved(argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  engine::Display::Close();

  double speed = reporter.Speed("ConsoleFrame100000", "ConsoleFrame100");
  std::printf(
      "\nframe at 1280 x 720, headless: the 26-button screen takes %.1f x an empty screen's frame "
      "(absolute times above)\n",
      1 / std::max(1e-9, reporter.Speed("ButtonScreenFrame26", "EmptyScreenFrame")));
  std::printf("ratio: console frame with 100000 entries vs 100 entries = %.2f (goal <= 1.5)\n",
              speed > 0 ? 1 / speed : 0);
  return 0;
}

/*
 * Runs a restart as one task guarded by a flag, which is cleared only when the last scene has
 * loaded.
 */
#include "Utility/GameApp.h"

#include "Log/Log.h"
#include "engine/core/Application.h"

namespace Wrenfel {

void GameApp::Restart() {
  if (restarting_) return;
  // Set before the task starts, so a second call, even from an OnQuit listener, returns at once.
  restarting_ = true;
  ++restartCount_;
  StartTask(RestartSequence());
}

void GameApp::Quit() { engine::Application::Quit(); }

void GameApp::OnQuitting() {
  if (!OnQuit.Empty()) OnQuit();
}

engine::Task<> GameApp::RestartSequence() {
  // Lets the current frame finish before listeners hear of the restart.
  co_await engine::EndOfFrame();
  OnQuit();

  if (FadeScene.IsValid()) FadeScene.UnloadScene();
  auto fade = FadeScene.LoadScene(engine::SceneLoadMode::Single, true, kScenePriority);
  co_await fade;
  if (!fade.Succeeded()) {
    Log::Error("Load FadeScene failed");
    co_return;
  }

  OnRestart();

  if (MainScene.IsValid()) MainScene.UnloadScene();
  auto main = MainScene.LoadScene(engine::SceneLoadMode::Single, true, kScenePriority);
  co_await main;
  if (main.Succeeded())
    restarting_ = false;
  else
    Log::Error("Load MainScene failed");
}

}  // namespace Wrenfel

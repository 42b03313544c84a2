#pragma once
// The player's boot scene: the first scene it loads, the start-up chain of the game.
//
// Objects, as the game's editor lays them out:
//   "Boot"      HotUpdateMain; its editor values come from the settings asset "BootScene"
//               (kSettingsAsset) in the resources folder, see BootSceneValues
//   "Canvas"    the update panels, all hidden at first:
//                 "RetryCheck"  a text ("Boot.RetryCheckUpdate") and the retry button
//                 "Confirm"     the confirm text ("Boot.DownloadConfirm", {0} the size in MB) and
//                               the download button
//                 "Progress"    the progress text ("Boot.DownloadProgress", {0} the sizes), the
//                               slider, the percent text, and the retry objects: a text
//                               ("Boot.RetryDownload") and the retry-download button
//   "Updater"   RemoteContentUpdater with those panels, texts, buttons and slider
//   "Terminal"  TerminalPanels and BootReport, which show all of it in the terminal
// The texts are LocalizedText labels; their keys' texts come from the game's locale files.
#include <string>
#include <vector>

#include "engine/core/Language.h"
#include "tools/player/TerminalIo.h"

namespace player {

inline constexpr const char* kBootSceneName = "Boot";
inline constexpr const char* kSettingsAsset = "BootScene";

// HotUpdateMain's editor values. The asset:
//   { "DefaultLanguage": "English", "SupportedLanguageList": ["English", "ChineseSimplified"],
//     "NextScene": "Scenes/Main" }
// names languages as the engine does (or by number); a member that is missing keeps its default,
// and one that cannot be read is an error on the console and keeps it too.
struct BootSceneValues {
  engine::Language defaultLanguage = engine::Language::English;
  std::vector<engine::Language> supportedLanguages{engine::Language::English};
  std::string nextScene = "Scenes/Main";

  static BootSceneValues FromResources();
};

struct BootSceneOptions {
  TerminalIo* io = nullptr;
  bool answerConfirmation = false;  // --yes
};

// Registers the boot scene under kBootSceneName.
void RegisterBootScene(BootSceneOptions options);

}  // namespace player

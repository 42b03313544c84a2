#pragma once
// The boot scene's start-up chain: the component the engine starts first, and the one that hands
// the game over to the game modules' scene.
//
// Its start routine runs, one after the other and each awaited:
//   1. the package salt refresh (which fills every package setting for this build);
//   2. the analytics object, made from the channel's template, and its start;
//   3. the player's locale: the stored choice, else the system language (plain Chinese counts as
//      Simplified Chinese), held to the supported languages, else the default language; in
//      package mode the one package holding that locale's texts is copied from the shipped files
//      first when the data folder lacks it; the choice is stored on every start;
//   4. the remote content check of RemoteContentUpdater, whose continuation starts Launch.
// Launch loads from the content catalog every text asset labelled "AOTMetadataAssembly" as a
// metadata image, then every one labelled "HotUpdateDlls" as a game module, then NextScene in
// single mode, which replaces the boot scene. It runs inside the check when nothing is missing,
// after the confirmed download has succeeded otherwise, and never while a retry panel waits.
// Steps 3 and 4 and the two loads are announced in the log and as the analytics event
// "zq_launch_step". docs/boot-chain.md has the frame table.
//
// The component must sit on an object that stays active when RemoteContentUpdater deactivates
// its own object after a download.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/Assets.h"
#include "engine/catalog/SceneReference.h"
#include "engine/core/Component.h"
#include "engine/core/Entity.h"
#include "engine/core/Language.h"
#include "engine/core/Task.h"
#include "launcher/RemoteContentUpdater.h"

namespace HotUpdate {

class HotUpdateMain : public engine::Component {
 public:
  // The launch steps, as "launch_step" of the event and as log lines.
  static constexpr const char* kSetupLocalizationStep = "SetupLocalization";
  static constexpr const char* kContentCheckStep = "CheckRemoteContent";
  static constexpr const char* kMetadataStep = "AOTMetadataAssembly";
  static constexpr const char* kModulesStep = "HotUpdateDlls";
  static constexpr const char* kLaunchStepEvent = "zq_launch_step";
  // The app's exit code when the next scene does not load (a key the catalog lacks, a scene
  // whose game module was refused): the start-up cannot go on.
  static constexpr int kExitNextSceneFailed = 5;
  // The preference that keeps the player's locale code.
  static constexpr const char* kLocaleCodeKey = "LocaleCode";
  // The analytics templates in the engine's resources: one for the channels "Drq" and
  // "DrqAppStore", one for every other channel.
  static constexpr const char* kDrqAnalyticsTemplate = "Analytics/Drq";
  static constexpr const char* kDefaultAnalyticsTemplate = "Analytics/Default";

  HotUpdateMain();

  // The language whose locale is used when the chosen one is not supported.
  engine::Language DefaultLanguage;
  // The languages the game has texts for.
  std::vector<engine::Language> SupportedLanguageList;
  // The catalog scene loaded at the end of the chain.
  engine::SceneReference NextScene;
  // The boot scene's content check.
  engine::Ref<::RemoteContentUpdater> RemoteContentUpdater;

 protected:
  void OnStarted() override;

 private:
  using AssetCallback = std::function<void(const std::shared_ptr<const engine::TextAsset>&)>;

  engine::Task<> Start();
  engine::Task<> SetupLocalization();
  engine::Task<> Launch();
  static void TrackLaunch(const std::string& step);
  static engine::Task<> LoadAssemblyAsync(std::string key, AssetCallback callback);
  // The locale code this start uses (rules of step 3), without preparing or setting it.
  std::string ChooseLocaleCode() const;
};

}  // namespace HotUpdate

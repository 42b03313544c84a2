/*
 * Reads the boot settings and builds the start-up scene from them. RegisterBootScene only hands
 * over a builder; when that builder runs, it reads the settings asset, makes the objects and
 * connects their components by plain pointers. A setting that cannot be read leaves its default
 * standing, so bad settings do not stop the build. The updater gets the panels first, and the boot
 * and terminal components are then pointed at that updater.
 */
#include "tools/player/BootScene.h"

#include <nlohmann/json.hpp>

#include "Locale/LocalizedText.h"
#include "engine/catalog/SceneReference.h"
#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/core/Resources.h"
#include "engine/core/Scenes.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"
#include "launcher/HotUpdateMain.h"
#include "launcher/RemoteContentUpdater.h"
#include "tools/player/BootReport.h"
#include "tools/player/TerminalPanels.h"

namespace player {

namespace {

// Reports and returns, nothing more. The message is true only because the callers leave the member
// of BootSceneValues untouched after calling this.
void SettingError(const std::string& what) {
  engine::Console::Error(std::string("BootScene settings: ") + what + "; the default is kept");
}

// A number goes through the same parser as text: 10 is passed on as "10". Values such as true,
// null or 1.5 give false.
bool ReadLanguage(const nlohmann::json& value, engine::Language& out) {
  if (value.is_string()) return engine::ParseLanguage(value.get<std::string>().c_str(), out);
  if (value.is_number_integer()) return engine::ParseLanguage(std::to_string(value.get<int>()).c_str(), out);
  return false;
}

engine::Object* Child(engine::Object* parent, const char* name) {
  auto* object = engine::Object::Create(name);
  object->GetTransform().SetParent(&parent->GetTransform());
  return object;
}

// The LocalizedText shares its object with a TextLabel, and BuildBootScene relies on that when it
// fetches the label from the returned component for the terminal panels.
Wrenfel::Locale::LocalizedText* Text(engine::Object* parent, const char* name, const char* key) {
  auto* object = Child(parent, name);
  object->AddComponent<engine::TextLabel>();
  auto* text = object->AddComponent<Wrenfel::Locale::LocalizedText>();
  text->SetKey(key);
  return text;
}

void BuildBootScene(const BootSceneOptions& options) {
  // Read when the scene is built, not when it is registered, so the resources folder has to be set
  // before the build.
  const BootSceneValues values = BootSceneValues::FromResources();

  auto* boot = engine::Object::Create("Boot");
  auto* main = boot->AddComponent<HotUpdate::HotUpdateMain>();

  auto* canvas = engine::Object::Create("Canvas");
  auto* retryCheck = Child(canvas, "RetryCheck");
  auto* retryCheckText = Text(retryCheck, "Info", "Boot.RetryCheckUpdate");
  auto* retryCheckButton = Child(retryCheck, "Retry")->AddComponent<engine::Button>();
  auto* confirm = Child(canvas, "Confirm");
  auto* confirmInfo = Text(confirm, "Info", "Boot.DownloadConfirm");
  auto* confirmButton = Child(confirm, "Download")->AddComponent<engine::Button>();
  auto* progress = Child(canvas, "Progress");
  auto* progressInfo = Text(progress, "Info", "Boot.DownloadProgress");
  auto* slider = Child(progress, "Bar")->AddComponent<engine::Slider>();
  auto* percent = Child(progress, "Percent")->AddComponent<engine::TextLabel>();
  auto* retryNote = Text(progress, "RetryNote", "Boot.RetryDownload");
  // This button sits on the object that is shown and hidden, next to the note and not below it.
  // Both are therefore listed in RetryDownloadShowObjects; switching one does not switch the
  // other.
  auto* retryDownload = Child(progress, "RetryDownload");
  auto* retryDownloadButton = retryDownload->AddComponent<engine::Button>();
  // Nothing is on screen until the content check shows it.
  for (auto* panel : {retryCheck, confirm, progress, &retryNote->GetObject(), retryDownload})
    panel->SetActive(false);

  auto* updater = engine::Object::Create("Updater")->AddComponent<RemoteContentUpdater>();
  updater->RetryCheckUpdatePanel = retryCheck;
  updater->RetryCheckUpdateButton = retryCheckButton;
  updater->DownloadConfirmPanel = confirm;
  updater->DownloadConfirmInfo = confirmInfo;
  updater->DownloadConfirmButton = confirmButton;
  updater->DownloadProgressPanel = progress;
  updater->DownloadProgressInfo = progressInfo;
  updater->DownloadProgressSlider = slider;
  updater->DownloadProgressText = percent;
  updater->RetryDownloadShowObjects = {&retryNote->GetObject(), retryDownload};
  updater->RetryDownloadButton = retryDownloadButton;

  main->DefaultLanguage = values.defaultLanguage;
  main->SupportedLanguageList = values.supportedLanguages;
  main->NextScene = engine::SceneReference(values.nextScene);
  main->RemoteContentUpdater = updater;

  auto* terminal = engine::Object::Create("Terminal");
  auto* panels = terminal->AddComponent<TerminalPanels>();
  panels->Updater = updater;
  panels->RetryCheckText = retryCheckText->GetComponent<engine::TextLabel>();
  panels->RetryDownloadText = retryNote->GetComponent<engine::TextLabel>();
  panels->Io = options.io;
  panels->AnswerConfirmation = options.answerConfirmation;
  // Io is set after the component is added, so BootReport tests it for null before it writes.
  terminal->AddComponent<BootReport>()->Io = options.io;
}

}  // namespace

// Members are read one by one, and an error in one does not affect the next. With DefaultLanguage
// true and NextScene "Scenes/Lobby", the language stays English with an error on the console, and
// the scene becomes "Scenes/Lobby".
BootSceneValues BootSceneValues::FromResources() {
  BootSceneValues values;
  const auto asset = engine::Resources::LoadJson(kSettingsAsset);
  // Having no asset is a normal case: the defaults are used without an error.
  if (!asset) return values;
  if (!asset->is_object()) {
    SettingError("the asset is not an object");
    return values;
  }
  if (auto it = asset->find("DefaultLanguage"); it != asset->end()) {
    engine::Language language;
    if (ReadLanguage(*it, language)) {
      values.defaultLanguage = language;
    } else {
      SettingError("DefaultLanguage is not a language");
    }
  }
  if (auto it = asset->find("SupportedLanguageList"); it != asset->end()) {
    // Gathered aside and moved over only when each entry could be read, so one bad entry rejects
    // the whole list: ["English", 1.5] keeps the default list. An empty array is accepted and
    // gives an empty list.
    std::vector<engine::Language> languages;
    bool ok = it->is_array();
    // The range is chosen once, before the first step, so clearing ok inside the loop does not end
    // it. A value that is no array is replaced by an empty one and adds no entries.
    for (const auto& entry : ok ? *it : nlohmann::json::array()) {
      engine::Language language = engine::Language::Unknown;
      if (!ReadLanguage(entry, language)) ok = false;
      languages.push_back(language);
    }
    if (ok) {
      values.supportedLanguages = std::move(languages);
    } else {
      SettingError("SupportedLanguageList is not a list of languages");
    }
  }
  if (auto it = asset->find("NextScene"); it != asset->end()) {
    if (it->is_string() && !it->get<std::string>().empty()) {
      values.nextScene = it->get<std::string>();
    } else {
      SettingError("NextScene is not a catalog key");
    }
  }
  return values;
}

// The lambda keeps its own copy of the options, but the io pointer in it is borrowed: the terminal
// must live as long as the scene can be built or is running.
void RegisterBootScene(BootSceneOptions options) {
  engine::Scenes::Register(kBootSceneName, [options] { BuildBootScene(options); });
}

}  // namespace player

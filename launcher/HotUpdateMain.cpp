#include "launcher/HotUpdateMain.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "Locale/LocaleCode.h"
#include "Locale/Localization.h"
#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "Package/PackageConfigBuilder.h"
#include "Package/PackageExtractor.h"
#include "Package/PackageLoader.h"
#include "engine/analytics/AnalyticsClient.h"
#include "engine/catalog/CatalogKey.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Console.h"
#include "engine/core/Preferences.h"
#include "engine/core/Resources.h"
#include "engine/modules/MetadataImage.h"
#include "engine/modules/ModuleLoader.h"
#include "launcher/Analytics/AnalyticsInitializer.h"

namespace HotUpdate {

using Wrenfel::Log;
using Wrenfel::Locale::LocaleCode;
using Wrenfel::Locale::Localization;
using Wrenfel::Package::PackageConfig;

HotUpdateMain::HotUpdateMain() : DefaultLanguage(engine::Language::English) {}

void HotUpdateMain::OnStarted() { StartTask(Start()); }

engine::Task<> HotUpdateMain::Start() {
  Wrenfel::Package::PackageConfigBuilder::RefreshHashSalt();

  // The instance is not kept: its AnalyticsInitializer makes itself the persistent instance.
  const bool drq = PackageConfig::AppStore == "Drq" || PackageConfig::AppStore == "DrqAppStore";
  const char* analyticsPath = drq ? kDrqAnalyticsTemplate : kDefaultAnalyticsTemplate;
  engine::ComponentTypes::Register<AnalyticsInitializer>();
  engine::analytics::RegisterAnalyticsTypes();
  if (auto analyticsTemplate = engine::Resources::LoadTemplate(analyticsPath)) {
    engine::Instantiate(*analyticsTemplate);
  } else {
    // The start goes on: the initializer made on demand has no server, and says so.
    Log::Error(std::string("Analytics template ") + analyticsPath + " not found");
  }
  co_await AnalyticsInitializer::Instance()->Initialize();

  TrackLaunch(kSetupLocalizationStep);
  co_await SetupLocalization();

  TrackLaunch(kContentCheckStep);
  // The continuation owns a handle, so it is built outside the co_await expression (see
  // engine::Until for why).
  const engine::Ref<HotUpdateMain> self(this);
  const ::RemoteContentUpdater::Callback launch = [self] {
    if (HotUpdateMain* main = self.Get()) main->StartTask(main->Launch());
  };
  co_await RemoteContentUpdater->CheckUpdate(launch);
}

std::string HotUpdateMain::ChooseLocaleCode() const {
  std::string code = engine::Preferences::GetString(kLocaleCodeKey, "");
  if (code.empty()) {
    engine::Language language = engine::Application::SystemLanguage();
    if (language == engine::Language::Chinese) language = engine::Language::ChineseSimplified;
    code = LocaleCode::GetCode(language);
  }
  for (engine::Language supported : SupportedLanguageList)
    if (LocaleCode::GetCode(supported) == code) return code;
  // A stored code that is no longer supported gives way too; the default language's code is
  // taken even when that language is not in the list.
  return LocaleCode::GetCode(DefaultLanguage);
}

engine::Task<> HotUpdateMain::SetupLocalization() {
  const std::string code = ChooseLocaleCode();

  if (PackageConfig::EnablePackageMode) {
    // Only the package that holds this locale's texts: the full extraction is the game's to run.
    const std::string relativePath =
        std::string(PackageConfig::PackagePath) + "/" +
        Wrenfel::Package::PackageLoader::ResolvePackage(Localization::LocaleFile(code));
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(engine::Application::DataFolder()) / relativePath,
                                 error))
      co_await Wrenfel::Package::PackageExtractor::ExtractFile(relativePath);
  }

  Localization::SetLocaleCode(code);
  engine::Preferences::SetString(kLocaleCodeKey, code);
  engine::Preferences::Save();
}

engine::Task<> HotUpdateMain::Launch() {
  TrackLaunch(kMetadataStep);
  co_await LoadAssemblyAsync(kMetadataStep, [](const std::shared_ptr<const engine::TextAsset>& asset) {
    const auto result = engine::modules::LoadMetadataImage(asset->bytes, engine::modules::Mode::Superset);
    engine::Console::Log("Metadata image " + asset->name + ": " + engine::modules::ResultCodeName(result));
  });

  TrackLaunch(kModulesStep);
  co_await LoadAssemblyAsync(kModulesStep, [](const std::shared_ptr<const engine::TextAsset>& asset) {
    auto loaded = engine::modules::LoadModule(*asset);
    if (loaded) {
      engine::Console::Log("Game module " + loaded.Value() + " loaded");
    } else {
      engine::Console::Error("Game module " + asset->name + " not loaded: " + loaded.Error());
    }
  });

  // The handle stays with NextScene: the scene's bundle is kept while the scene runs.
  auto scene = NextScene.LoadScene(engine::SceneLoadMode::Single, true, 100);
  co_await scene;
  // Nothing else would ever run: the boot scene has nothing more to do and the game never
  // arrives, so the app ends with the reason instead of idling.
  if (!scene.Succeeded()) {
    const std::string reason = scene.Error().empty() ? "no reason given" : scene.Error();
    Log::Error("Load next scene " + NextScene.Key() + " failed: " + reason);
    engine::Application::Quit(kExitNextSceneFailed);
  }
}

engine::Task<> HotUpdateMain::LoadAssemblyAsync(std::string key, AssetCallback callback) {
  auto load = engine::ContentCatalog::LoadAssets<engine::TextAsset>(
      engine::CatalogKey(key),
      [callback = std::move(callback)](const std::shared_ptr<const engine::TextAsset>& asset) {
        if (callback) callback(asset);
      });
  load.AddCompleted([](const engine::OperationHandle& done) { engine::ContentCatalog::Release(done); });
  // A label the catalog does not hold, or a load that failed, simply ends here.
  co_await load;
}

void HotUpdateMain::TrackLaunch(const std::string& step) {
  Log::Info(step);
  engine::analytics::AnalyticsClient::Default()->Track(kLaunchStepEvent, {{"launch_step", step}});
}

}  // namespace HotUpdate

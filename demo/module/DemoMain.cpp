/*
 * Drives the demo scene as one coroutine whose steps run strictly one after another, each needing
 * what the earlier ones set up. OnStarted connects the package events to a shared progress bar and
 * then starts Run, which awaits the SDK steps, the extraction and the update before it reads texts
 * and tables. The steps share state through the static members of PackageConfig and PackageLoader.
 * Failures end in Fail, which prints, logs and asks the application to quit with 1; an exception
 * thrown in a step arrives there through Run's handler.
 */
#include "demo/module/DemoMain.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Locale/Localization.h"
#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "Package/PackageExtractor.h"
#include "Package/PackageLoader.h"
#include "Package/PackageNotify.h"
#include "Package/PackageUpdater.h"
#include "demo/module/DemoSdk.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Application.h"
#include "tabledata/DataReader.h"
#include "tabledata/MemoryStream.h"

namespace demo {

namespace {

using Wrenfel::Locale::Localization;
using Wrenfel::Package::PackageConfig;
using Wrenfel::Package::PackageLoader;
using Wrenfel::Package::PackageNotify;

// One row of the item table, as the table tool's generated reader fills it.
struct Item {
  int32_t id = 0;
  std::string name;
  int32_t price = 0;
};

// The item table's body: field 1 per item, each a record of id (1), name (2) and price (3).
std::vector<Item> ReadItems(quillet::DataReader& reader) {
  std::vector<Item> items;
  for (int32_t tag = reader.ReadTag(); tag != -1; tag = reader.ReadTag()) {
    // A tag is only a field number and says nothing of its value's size, so an unknown field
    // cannot be stepped over. The exception ends in Run's handler.
    if (tag != 1) throw std::runtime_error("unknown item table field " + std::to_string(tag));
    items.push_back(reader.ReadStruct<Item>([](Item& item, quillet::DataReader& fields) {
      for (int32_t field = fields.ReadTag(); field != -1; field = fields.ReadTag()) {
        switch (field) {
          case 1:
            item.id = fields.ReadInt32();
            break;
          case 2:
            item.name = fields.ReadString();
            break;
          case 3:
            item.price = fields.ReadInt32();
            break;
          default:
            throw std::runtime_error("unknown item field " + std::to_string(field));
        }
      }
    }));
  }
  return items;
}

// The loading screen: the store's tips and a progress bar, a line for each step of the bar.
class ProgressBar {
 public:
  static constexpr int kWidth = 30;

  void Show(float progress) {
    // NaN and the infinities count as 0, and the rest is held to 0..1. Without this, kWidth -
    // filled could go negative and ask for an enormous string.
    const float clamped = std::isfinite(progress) ? std::fmin(std::fmax(progress, 0.0f), 1.0f) : 0.0f;
    // The bar rounds while the percentage cuts off: 0.25 gives 7.5 + 0.5 = 8 marks and 25%, and
    // 0.999 gives a full bar with 99%.
    const int filled = static_cast<int>(clamped * kWidth + 0.5f);
    const std::string line = "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] " +
                             std::to_string(static_cast<int>(clamped * 100)) + "%";
    // Progress may change too little to alter the line; only a different line is printed.
    if (line == last_) return;
    last_ = line;
    Text(line);
  }
  void Text(const std::string& text) {
    std::printf("%s\n", text.c_str());
    // Flushed so that each line appears at once, even when the output goes to a pipe.
    std::fflush(stdout);
  }
  // The next Show draws again, even at the same value.
  void End() { last_.clear(); }

 private:
  std::string last_;
};

ProgressBar& Bar() {
  static ProgressBar bar;
  return bar;
}

// Only requests the quit and then returns, so a caller must stop by itself after calling it.
void Fail(const std::string& what) {
  Bar().Text("DemoMain: " + what);
  Wrenfel::Log::Error("DemoMain:", what);
  engine::Application::Quit(1);
}

}  // namespace

void DemoMain::OnStarted() {
  Wrenfel::Log::Info("DemoMain: the demo game module runs");
  // Both events are connected before Run starts, so that nothing the package steps report is
  // missed.
  tipsSubscription_ =
      PackageNotify::OnTipsChanged.Connect([](const std::optional<std::string>& tips, bool isError) {
        Bar().Text((isError ? "  ! " : "  ") + tips.value_or(""));
      });
  progressSubscription_ =
      PackageNotify::OnProgressChanged.Connect([](float progress) { Bar().Show(progress); });
  StartTask(Run());
}

void DemoMain::OnDestroying() {
  // The events are static and outlive this component, so its handlers are disconnected here.
  tipsSubscription_.Reset();
  progressSubscription_.Reset();
}

engine::Task<> DemoMain::Run() {
  try {
    const PrintLine print = [](const std::string& line) { Bar().Text(line); };
    // SignIn and ShowRewardedVideo return the reason for a failure; an empty optional means
    // success.
    if (auto failed = co_await SignIn(print)) co_return Fail("the sign-in failed: " + *failed);
    if (auto failed = co_await ShowRewardedVideo(print))
      co_return Fail("the rewarded video failed: " + *failed);
    co_await Wrenfel::Package::PackageExtractor::ExtractPackage();
    // The extraction's outcome is read from the manifest: if none is set afterwards, there is no
    // package set to update or read.
    if (!PackageLoader::PackageManifest) co_return Fail("the shipped package set could not be extracted");
    if (!co_await UpdatePackages()) co_return Fail("the package update failed");
    Bar().End();
    // The locale's texts may have arrived with the update.
    Localization::Reload();
    // ShowTexts has already called Fail with its own reason, so there is nothing to add here.
    if (!ShowTexts()) co_return;
    co_await ShowContentRelease();
    engine::Application::Quit(0);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

engine::Task<bool> DemoMain::UpdatePackages() {
  // The package server's layout below the remote content base: <channel>/<application version>.
  PackageConfig::UpdateUrl = {PackageConfig::RemoteLoadPath + "/" + PackageConfig::AppStore + "/" +
                              engine::Application::Version()};
  // Stays false unless the callback reports success. The lambda may hold a reference to it because
  // the variable lives in this coroutine's frame, which waits for UpdatePackage.
  bool updated = false;
  co_await Wrenfel::Package::PackageUpdater::UpdatePackage([&updated](bool ok) { updated = ok; });
  co_return updated;
}

bool DemoMain::ShowTexts() {
  const auto greeting = Localization::Get("Demo.Greeting", PackageConfig::Version);
  if (!greeting) {
    Fail("the locale has no text \"Demo.Greeting\"");
    return false;
  }
  Bar().Text(*greeting);

  const auto bytes = PackageLoader::ReadAllBytes(kItemTable);
  if (!bytes) {
    Fail(std::string("no ") + kItemTable + " in the data packages");
    return false;
  }
  quillet::DataReader reader(std::make_shared<quillet::MemoryStream>(*bytes));
  // The header comes first: it checks the table against the expected build id and leaves the
  // reader at the body for ReadItems.
  const quillet::FileState state = reader.ReadHeader(std::string_view(kItemTableBuildId));
  if (state != quillet::FileState::OK) {
    Fail(std::string(kItemTable) + " is not a readable item table (state " +
         std::to_string(static_cast<int>(state)) + ")");
    return false;
  }
  const std::vector<Item> items = ReadItems(reader);
  // Checked before items.front() below, which must not be called on an empty vector.
  if (items.empty()) {
    Fail(std::string(kItemTable) + " holds no item");
    return false;
  }
  const auto line = Localization::Get("Demo.TableValue", items.front().name, items.front().price,
                                      static_cast<int>(items.size()));
  // Unlike the greeting, a missing text is no failure here; the key is printed in brackets.
  Bar().Text(line.value_or("[Demo.TableValue]"));
  return true;
}

engine::Task<> DemoMain::ShowContentRelease() {
  auto load = engine::ContentCatalog::LoadAssets<engine::TextAsset>(engine::CatalogKey("ContentRelease"));
  co_await load;
  // A failed or empty load prints nothing and leaves the exit code at 0; the release below happens
  // either way.
  if (load.Succeeded() && !load.Result().empty()) {
    // A copy, so trimming the line ends leaves the asset as it is: "r12\r\n" is printed as "r12".
    std::string text = load.Result().front()->bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Bar().Text("Catalog: " + text);
  }
  engine::ContentCatalog::Release(load);
}

}  // namespace demo

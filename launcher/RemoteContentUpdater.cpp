#include "launcher/RemoteContentUpdater.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "Log/Format.h"
#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "engine/analytics/AnalyticsClient.h"
#include "engine/catalog/CatalogKey.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/catalog/Locator.h"

using Wrenfel::Log;

namespace {

constexpr float kBytesPerMegabyte = 1048576.0f;

// The catalog keeps a handle it was told to keep; one that something else released is gone.
void ReleaseIfValid(const engine::OperationHandle& handle) {
  if (handle.IsValid()) engine::ContentCatalog::Release(handle);
}

void SetActive(const engine::Ref<engine::Object>& object, bool active) { object->SetActive(active); }

std::string Joined(const std::vector<std::string>& ids) {
  std::string text;
  for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + ids[i];
  return text;
}

bool IsRemoteIdentifier(const std::string& id) { return id.starts_with("http"); }

}  // namespace

std::string RemoteContentUpdater::FormatFloat(float value) {
  // A float times 100 is exact in a double, so the rounding below sees the float's true value
  // and rounds a tie away from zero (0.125 gives 0.13), as a fixed two-decimal display does.
  // The text is built by hand: no C locale or engine culture can put in another separator.
  const double hundredths = std::round(static_cast<double>(value) * 100.0);
  if (std::isfinite(hundredths) && std::fabs(hundredths) < 1e17) {
    const long long whole = static_cast<long long>(hundredths);
    const unsigned long long magnitude = whole < 0 ? 0ull - static_cast<unsigned long long>(whole) : whole;
    std::string text = (whole < 0 ? "-" : "") + std::to_string(magnitude / 100) + ".";
    text += static_cast<char>('0' + magnitude % 100 / 10);
    text += static_cast<char>('0' + magnitude % 10);
    return text;
  }
  // Beyond 10^15 every float is a whole number; infinities and NaN write their names.
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return error == std::errc() ? std::string(buffer, end) : std::string("0.00");
}

void RemoteContentUpdater::OnCreated() {
  // Each press starts one download run; the handle keeps a press after this component's
  // destruction from reaching it.
  engine::Ref<RemoteContentUpdater> self(this);
  auto download = [self] {
    if (RemoteContentUpdater* updater = self.Get()) updater->StartDownload();
  };
  DownloadConfirmButton->AddListener(download);
  RetryDownloadButton->AddListener(download);
}

void RemoteContentUpdater::StartDownload() { StartTask(DownloadRemoteBundles()); }

engine::Task<> RemoteContentUpdater::CheckUpdate(Callback callback) {
  SetActive(RetryCheckUpdatePanel, false);
  SetActive(DownloadConfirmPanel, false);
  SetActive(DownloadProgressPanel, false);
  ShowRetryDownloadInfo(false);
  // The first run is hosted by the boot chain's component, which outlives this one only if the
  // updater's object is destroyed on its own; then the run ends at its next wait.
  const engine::Ref<RemoteContentUpdater> self(this);

  Log::Info(kInitializeStep);
  auto initialize = engine::ContentCatalog::Initialize(false);
  co_await initialize;
  if (self.IsNull()) co_return ReleaseIfValid(initialize);
  if (!initialize.Succeeded()) co_return FailCheck(kInitializeStep, initialize, std::move(callback));
  engine::ContentCatalog::Release(initialize);

  Log::Info(kCheckStep);
  auto check = engine::ContentCatalog::CheckForCatalogUpdates(false);
  co_await check;
  if (self.IsNull()) co_return ReleaseIfValid(check);
  if (!check.Succeeded()) co_return FailCheck(kCheckStep, check, std::move(callback));
  const std::vector<std::string> catalogIds = check.Result();
  engine::ContentCatalog::Release(check);

  if (!catalogIds.empty()) {
    Log::Info(std::string(kUpdateStep) + " " + Joined(catalogIds));
    auto update = engine::ContentCatalog::UpdateCatalogs(catalogIds, false);
    co_await update;
    if (self.IsNull()) co_return ReleaseIfValid(update);
    if (!update.Succeeded()) co_return FailCheck(kUpdateStep, update, std::move(callback));
    engine::ContentCatalog::Release(update);
  }

  const int64_t total = ScanDownloadSize();
  Log::Info(Wrenfel::Format("Remote bundles to download: {0}, bytes: {1}", remoteBundleList_.size(), total));

  if (total != 0) {
    callback_ = std::move(callback);
    DownloadConfirmInfo->SetArgs({FormatFloat(static_cast<float>(total) / kBytesPerMegabyte)});
    SetActive(DownloadConfirmPanel, true);
    co_return;
  }
  if (callback) callback();
}

void RemoteContentUpdater::FailCheck(const char* step, const engine::OperationHandle& handle,
                                     Callback callback) {
  Log::Error(std::string(step) + " failed: " + handle.Error());
  ReleaseIfValid(handle);
  SetRetryCheckUpdate(std::move(callback));
}

int64_t RemoteContentUpdater::ScanDownloadSize() {
  int64_t total = 0;
  for (const auto& locator : engine::ContentCatalog::Locators()) {
    for (const engine::CatalogKey& key : locator->Keys()) {
      if (!key.IsText() || !key.Text().ends_with(".bundle")) continue;
      for (const engine::LocationPtr& location : locator->Locate(key)) {
        if (!IsRemoteIdentifier(location->InternalId())) continue;
        if (!location->SizeData()) continue;
        const int64_t missing = engine::ContentCatalog::BytesToDownload(*location);
        if (missing < 1) continue;
        total += missing;
        remoteBundleList_.push_back(location);
        Log::Info("Remote bundle to download: " + key.Text());
      }
    }
  }
  return total;
}

void RemoteContentUpdater::SetRetryCheckUpdate(Callback callback) {
  SetActive(RetryCheckUpdatePanel, true);
  // One listener at most, so one press starts exactly one new check.
  RetryCheckUpdateButton->RemoveAllListeners();
  engine::Ref<RemoteContentUpdater> self(this);
  RetryCheckUpdateButton->AddListener([self, callback = std::move(callback)] {
    if (RemoteContentUpdater* updater = self.Get()) updater->StartTask(updater->CheckUpdate(callback));
  });
}

void RemoteContentUpdater::ShowRetryDownloadInfo(bool active) {
  for (const auto& object : RetryDownloadShowObjects) SetActive(object, active);
}

engine::Task<> RemoteContentUpdater::DownloadRemoteBundles() {
  SetActive(RetryCheckUpdatePanel, false);
  SetActive(DownloadConfirmPanel, false);
  SetActive(DownloadProgressPanel, true);
  ShowRetryDownloadInfo(false);
  DownloadProgressSlider->SetValue(0);

  auto download = engine::ContentCatalog::DownloadDependencies(remoteBundleList_, false);
  float shown = 0;
  for (;;) {
    // A handle released behind this run's back can never finish: count it as a failure rather
    // than wait for it forever.
    if (download.IsDone() || !download.IsValid()) {
      if (download.Succeeded()) {
        Log::Info(std::string(kDownloadStep) + " succeeded");
        engine::ContentCatalog::Release(download);
        engine::analytics::AnalyticsClient::Default()->Track(
            kHotUpdateEvent, {{"update_point", Wrenfel::Package::PackageConfig::Version}});
        SetActive(DownloadProgressPanel, false);
        // Stops this run at its next wait; the rest of this step still runs.
        GetObject().SetActive(false);
        if (callback_) callback_();
        co_return;
      }
      Log::Error(std::string(kDownloadStep) + " failed: " + download.Error());
      ReleaseIfValid(download);
      ShowRetryDownloadInfo(true);
      co_return;
    }

    const engine::DownloadStatus status = download.GetDownloadStatus();
    if (status.totalBytes >= 1) {
      const float fraction =
          static_cast<float>(status.downloadedBytes) / static_cast<float>(status.totalBytes);
      const float lag = fraction - shown;
      // Eases toward the real fraction, faster the further behind, and never moves back.
      shown += lag * std::clamp(lag / 10.0f, 0.0f, 1.0f);
      DownloadProgressSlider->SetValue(shown);
      DownloadProgressText->SetText(Wrenfel::Format("{0}%", static_cast<int>(shown * 100.0f)));
      DownloadProgressInfo->SetArgs(
          {FormatFloat(static_cast<float>(status.downloadedBytes) / kBytesPerMegabyte) + "MB/" +
           FormatFloat(static_cast<float>(status.totalBytes) / kBytesPerMegabyte) + "MB"});
    }
    co_await engine::NextFrame();
  }
}

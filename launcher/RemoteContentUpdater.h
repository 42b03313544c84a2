#pragma once
// The boot scene's remote content update: brings the content catalog up to date, measures the
// remote bundles the device does not hold yet, asks the player to confirm their size, downloads
// them behind a progress panel, and offers a retry after every failure.
//
// CheckUpdate(continuation) ends in one of three ways:
//   - nothing is missing: the continuation is called, inside the check run;
//   - a download is needed: the confirm panel is shown and the continuation kept; a press of the
//     confirm button downloads, and the continuation runs once that download has succeeded;
//   - a catalog step failed: the retry-check panel is shown; its button runs the whole check
//     again, on this component, with the same continuation.
// A failed download shows the retry-download objects over the progress panel; their button
// downloads the same queue again. docs/boot-chain.md has the frame tables of both runs.
//
// The panels, buttons and labels are the boot scene's; the scene sets them before the
// component's creation call, which wires the confirm and retry-download buttons.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Locale/LocalizedText.h"
#include "engine/catalog/Location.h"
#include "engine/catalog/OperationHandle.h"
#include "engine/core/Component.h"
#include "engine/core/Entity.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"

class RemoteContentUpdater : public engine::Component {
 public:
  using Callback = std::function<void()>;

  // Shown when a catalog step failed; its button starts the check again.
  engine::Ref<engine::Object> RetryCheckUpdatePanel;
  engine::Ref<engine::Button> RetryCheckUpdateButton;
  // Asks the player to confirm the download; argument {0} of the text is the size in MB.
  engine::Ref<engine::Object> DownloadConfirmPanel;
  engine::Ref<Wrenfel::Locale::LocalizedText> DownloadConfirmInfo;
  engine::Ref<engine::Button> DownloadConfirmButton;
  // Shown while downloading; argument {0} of the text is "<done>MB/<total>MB".
  engine::Ref<engine::Object> DownloadProgressPanel;
  engine::Ref<Wrenfel::Locale::LocalizedText> DownloadProgressInfo;
  engine::Ref<engine::Slider> DownloadProgressSlider;
  engine::Ref<engine::TextLabel> DownloadProgressText;
  // Shown when a download failed, hidden otherwise; the button downloads again.
  std::vector<engine::Ref<engine::Object>> RetryDownloadShowObjects;
  engine::Ref<engine::Button> RetryDownloadButton;

  // The check; the caller may host it (the boot chain awaits it) or start it on this component.
  engine::Task<> CheckUpdate(Callback callback);

  // The value with exactly two decimals, "." as decimal point and no digit groups: 12.5 gives
  // "12.50", whatever culture is in force.
  static std::string FormatFloat(float value);

  // What the log lines name (tests and docs/boot-chain.md refer to them).
  static constexpr const char* kInitializeStep = "Initialize content catalog";
  static constexpr const char* kCheckStep = "Check for catalog updates";
  static constexpr const char* kUpdateStep = "Update catalogs";
  static constexpr const char* kDownloadStep = "Download remote bundles";
  // The analytics event sent after a successful download, with the package version in force.
  static constexpr const char* kHotUpdateEvent = "zq_hot_update";

 protected:
  void OnCreated() override;

 private:
  engine::Task<> DownloadRemoteBundles();
  void SetRetryCheckUpdate(Callback callback);
  void ShowRetryDownloadInfo(bool active);
  // Queues every remote bundle location still to download and returns their byte count.
  int64_t ScanDownloadSize();
  // The failure path of a catalog step: logs, releases the handle, shows the retry-check panel.
  void FailCheck(const char* step, const engine::OperationHandle& handle, Callback callback);
  void StartDownload();

  std::vector<engine::LocationPtr> remoteBundleList_;
  Callback callback_;
};

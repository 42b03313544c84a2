/*
 * Relays the store's status to subscribers through static events, logging tips and version changes
 * first and keeping just the last progress value, which callers read back to step it.
 */
#include "Package/PackageNotify.h"

#include "Log/Log.h"
#include "engine/core/ProcessState.h"

namespace Wrenfel::Package {

namespace {
float progress_ = 0.0f;
}  // namespace

Event<const std::string&> PackageNotify::OnVersionChanged;
Event<const std::optional<std::string>&, bool> PackageNotify::OnTipsChanged;
Event<float> PackageNotify::OnProgressChanged;
Event<const std::string&, const std::string&> PackageNotify::OnPackageCorrupted;

void PackageNotify::ChangeTips(const std::optional<std::string>& tips, bool isError) {
  // The conditional yields a temporary, a copy of the tip or an empty string, and the reference
  // keeps it alive until the function returns.
  const std::string& text = tips ? *tips : std::string();
  if (isError) {
    Log::Error(text);
  } else {
    Log::Info(text);
  }
  OnTipsChanged(tips, isError);
}

void PackageNotify::ChangeVersion(const std::string& version) {
  Log::Info("Package version " + version);
  OnVersionChanged(version);
}

float PackageNotify::Progress() { return progress_; }

void PackageNotify::SetProgress(float value) {
  // Stored before the event, so a listener that calls Progress() already reads the new value.
  progress_ = value;
  OnProgressChanged(value);
}

void PackageNotify::CorruptedPackage(const std::string& filePath, const std::string& fileHash) {
  OnPackageCorrupted(filePath, fileHash);
}

void PackageNotify::ResetForTests() {
  // Set directly, not through SetProgress, so no listener hears of the reset.
  progress_ = 0.0f;
  OnVersionChanged.Clear();
  OnTipsChanged.Clear();
  OnProgressChanged.Clear();
  OnPackageCorrupted.Clear();
}

namespace {
const engine::ProcessState::Holder holder{"Wrenfel::Package::PackageNotify",
                                          engine::ProcessState::Stage::System, &PackageNotify::ResetForTests};
}  // namespace

}  // namespace Wrenfel::Package

#pragma once
// What the package store tells a loading screen while it extracts, downloads and updates: the
// package version in force, a status text with an error flag, the progress from 0 to 1, and
// packages found corrupted. Each call logs what it is told (except corrupted packages, which the
// update logs itself) and raises its event. Nothing inside the system listens; the loading screen
// of the game modules subscribes.
//
// Raised on the main thread only, from the store's tasks. Adding and removing listeners is safe
// from any thread; listeners run in the order they were added.
#include <optional>
#include <string>

#include "Utility/Event.h"

namespace Wrenfel::Package {

class PackageNotify {
 public:
  // The package version now in force.
  static Event<const std::string&> OnVersionChanged;
  // A status text for the user, already localized by the caller; unset when the locale lacks the
  // text's key. The flag marks a failure.
  static Event<const std::optional<std::string>&, bool> OnTipsChanged;
  // The new progress value; 0 to 1 by convention, never clamped.
  static Event<float> OnProgressChanged;
  // A local package file (full path) and the MD5 it actually has, which is not the one the local
  // manifest lists.
  static Event<const std::string&, const std::string&> OnPackageCorrupted;

  // Logs the text at Error when isError is set, else at Info (an unset text logs as empty), then
  // raises OnTipsChanged.
  static void ChangeTips(const std::optional<std::string>& tips, bool isError);

  // Logs "Package version <version>" at Info, then raises OnVersionChanged.
  static void ChangeVersion(const std::string& version);

  // The last progress value set; 0 before the first.
  static float Progress();
  // Stores the value and raises OnProgressChanged, also when the value did not change. Callers
  // step it in float: Progress() + (1.0f / count) * 0.8f.
  static void SetProgress(float value);

  // Raises OnPackageCorrupted; no log line.
  static void CorruptedPackage(const std::string& filePath, const std::string& fileHash);

  // Progress back to 0 and every listener gone (engine::testing::ResetEngine calls this).
  static void ResetForTests();
};

}  // namespace Wrenfel::Package

#pragma once
// Copies the shipped package set (manifest and package files) into the data folder when no
// finished extraction for the installed application version is recorded there, and copies
// single shipped files on request.
//
// Both operations return a frame-stepped task that the caller starts on its own host; they
// report only through PackageNotify and log lines. A copy takes at least one frame, and the
// copies of one extraction run one after the other.
//
// ExtractPackage, frame by frame for a shipped set of n packages (each copy ends with a wait
// for the end of its frame):
//   start        no lock and a manifest of this application version in the data folder:
//                "AppVersion <v> match, skip extract package", that manifest is put in force,
//                Progress 1, done. Otherwise: the lock is written, the "Packages" folder
//                deleted, the "ExtractPackage" tips shown, Progress 0.2, the manifest copied.
//   frame 1      the copied manifest is put in force (PackageLoader::PackageManifest);
//                package 1 is copied
//   frame k      Progress += 0.8 / n for package k - 1; package k is copied (2 <= k <= n)
//   frame n + 1  Progress += 0.8 / n for package n; the lock is deleted; Progress 1; done
// An empty package set ends in frame 1 with Progress 1.
// An extraction that stops anywhere in between leaves the lock, so the next one runs in full.
//
// Errors end the task with an Error line and leave the lock in place: a lock or folder that
// cannot be written or deleted, a shipped file that cannot be copied (a copy is written beside
// its target and renamed into place, so no half-written file ever carries a package's name), a
// shipped manifest that cannot be read. A local manifest that cannot be read at the start is
// logged and repaired by a full extraction. A listed package name that is not 40 lower-case hex
// digits is refused with an Error line and never becomes a path.
// Main thread only; never run two extractions, or an extraction and an update, at once.
#include <string>

#include "engine/core/Task.h"

namespace Wrenfel::Package {

class PackageExtractor {
 public:
  static engine::Task<> ExtractPackage();
  // Copies the file with this relative path ("Packages.manifest", "Packages/<name>") from the
  // shipped folder to the same relative path in the data folder.
  static engine::Task<> ExtractFile(std::string filePath);

 private:
  // Whether the file arrived.
  static engine::Task<bool> ExtractFileChecked(std::string filePath);
  static engine::Task<bool> CopyFile(std::string srcFile, std::string destFile);
};

}  // namespace Wrenfel::Package

#pragma once
// The commit of a package update: the downloaded ".tmp" files over their packages, the packages
// the new manifest no longer lists gone, the new manifest text stored. All or nothing: every
// step before the manifest is stored can be undone, and a failing step undoes the ones before
// it. Internal to the store.
//
// Under each package name there is always a whole file, old or new: a ".tmp" replaces its
// package with one rename, and the old content is kept under "<name>.old" (a second link) until
// the manifest is stored, so that an undo can put it back.
//
// Before its first rename the commit writes its journal, "Packages.commit" in the data folder
// (atomically): the names it removes and replaces and the manifest text it stores. A process that
// dies before the journal is gone leaves a mix of old and new packages under the old manifest;
// Recover, which every start runs before it reads or extracts a package, carries such a commit
// to its end, so a start reads wholly the old set or wholly the new one (docs/package-format.md).
//
// Apply does only file work and logs nothing, so that it can run on a worker thread (the update
// runs it there: a rename or two per package add up to a tenth of a second for a thousand
// packages, longer than a frame).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Wrenfel::Package {

struct PackageUpdaterCommit {
  std::filesystem::path packageRoot;
  // Package file names listed locally and not remotely; one that is already missing is no error.
  std::vector<std::string> removed;
  // Package file names whose ".tmp" replaces them, in order.
  std::vector<std::string> replaced;
  std::filesystem::path manifestFile;
  // Stored when present and not empty.
  std::optional<std::string> manifestText;

  // A line for the log that Apply leaves to its caller.
  struct Note {
    bool error = false;  // else a warning
    std::string text;
  };

  // Throws std::filesystem::filesystem_error after undoing what it did; an undo step that fails
  // too is noted, and the next start finishes the commit. Also notes the kept old files and the
  // journal it could not remove after the commit point (stray files, which the next commit
  // removes).
  void Apply(std::vector<Note>& notes) const;

  static constexpr const char* kJournalFile = "Packages.commit";
  static std::filesystem::path JournalFile(const std::filesystem::path& dataFolder);
  // Finishes the commit whose journal the data folder holds, if any; logs what it cannot do and
  // then leaves the journal for the next start.
  static void Recover(const std::filesystem::path& dataFolder);
};

}  // namespace Wrenfel::Package

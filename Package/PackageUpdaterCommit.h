#pragma once
// The commit of a package update: the downloaded ".tmp" files over their packages, the packages
// the new manifest no longer lists gone, the new manifest text stored. All or nothing: every
// step before the manifest is stored can be undone, and a failing step undoes the ones before
// it. Internal to the store.
//
// Under each package name there is always a whole file, old or new: a ".tmp" replaces its
// package with one rename, and the old content is kept under "<name>.old" (a second link) until
// the manifest is stored, so that an undo can put it back. "<name>.old" files left by a process
// that died during a commit are removed by the next commit.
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

  // Throws std::filesystem::filesystem_error after undoing what it did; an undo step that fails
  // too is logged, and the next update repairs what it left.
  void Apply() const;
};

}  // namespace Wrenfel::Package

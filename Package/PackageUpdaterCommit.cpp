#include "Package/PackageUpdaterCommit.h"

#include <system_error>

#include "Log/Log.h"
#include "Package/PackageManifest.h"
#include "Package/PackageUpdater.h"
#include "Package/PackageUpdaterFiles.h"

namespace Wrenfel::Package {

namespace fs = std::filesystem;

namespace {

constexpr const char* kKeepExtension = ".old";

enum class Done { MovedAway, Replaced, Added };

struct Step {
  Done done;
  std::string name;
};

fs::path With(const fs::path& file, std::string_view extension) {
  fs::path result = file;
  result += std::string(extension);
  return result;
}

bool Exists(const fs::path& file) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(file, error);
  if (error && error != std::errc::no_such_file_or_directory)
    throw fs::filesystem_error("cannot read", file, error);
  return fs::exists(status);
}

void Undo(const fs::path& root, const std::vector<Step>& steps) {
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    fs::path file = root / step->name;
    try {
      if (step->done == Done::Added) {
        detail::UpdaterRename(file, With(file, PackageUpdater::kTempExtension));
      } else {
        detail::UpdaterRename(With(file, kKeepExtension), file);
      }
    } catch (const std::exception& e) {
      Log::Error("Update package commit: cannot restore " + step->name + ": " + e.what());
    }
  }
}

// The kept old contents are no longer needed once the new manifest is stored; one that stays
// behind is only a stray file, which the next commit removes.
void DropKeptFiles(const fs::path& root) {
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() != kKeepExtension || !PackageManifest::IsPackageFileName(file.stem().string()))
      continue;
    try {
      detail::UpdaterRemove(file);
    } catch (const std::exception& e) {
      Log::Warn("Update package commit: cannot remove " + file.string() + ": " + e.what());
    }
  }
}

}  // namespace

void PackageUpdaterCommit::Apply() const {
  std::vector<Step> steps;
  fs::path pendingKeep;  // kept for a replacement whose rename has not happened yet
  try {
    for (const std::string& name : removed) {
      fs::path file = packageRoot / name;
      if (!Exists(file)) continue;
      detail::UpdaterRename(file, With(file, kKeepExtension));
      steps.push_back({Done::MovedAway, name});
    }
    for (const std::string& name : replaced) {
      fs::path file = packageRoot / name;
      bool had = Exists(file);
      if (had) {
        pendingKeep = With(file, kKeepExtension);
        detail::UpdaterKeep(file, pendingKeep);
      }
      detail::UpdaterRename(With(file, PackageUpdater::kTempExtension), file);
      pendingKeep.clear();
      steps.push_back({had ? Done::Replaced : Done::Added, name});
    }
    if (manifestText && !manifestText->empty()) detail::UpdaterWriteFile(manifestFile, *manifestText);
  } catch (...) {
    Undo(packageRoot, steps);
    if (!pendingKeep.empty()) {
      std::error_code ignored;
      fs::remove(pendingKeep, ignored);
    }
    throw;
  }
  DropKeptFiles(packageRoot);
}

}  // namespace Wrenfel::Package

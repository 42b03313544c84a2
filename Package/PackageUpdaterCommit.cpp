#include "Package/PackageUpdaterCommit.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "Package/PackageManifest.h"
#include "Package/PackageUpdater.h"
#include "Package/PackageUpdaterFiles.h"
#include "engine/core/Files.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/ProcessState.h"
#include "engine/core/WorkerPool.h"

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
    if (step->done == Done::Added) {
      detail::UpdaterRename(file, With(file, PackageUpdater::kTempExtension));
    } else {
      detail::UpdaterRename(With(file, kKeepExtension), file);
    }
  }
}

// The kept old contents are no longer needed once the new manifest is stored; one that stays
// behind is only a stray file, which the next commit removes.
void DropKeptFiles(const fs::path& root, std::vector<PackageUpdaterCommit::Note>& notes) {
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() != kKeepExtension || !PackageManifest::IsPackageFileName(file.stem().string()))
      continue;
    try {
      detail::UpdaterRemove(file);
    } catch (const std::exception& e) {
      notes.push_back({false, "Update package commit: cannot remove " + file.string() + ": " + e.what()});
    }
  }
}

std::string JournalText(const PackageUpdaterCommit& commit) {
  nlohmann::json journal{{"Remove", commit.removed}, {"Replace", commit.replaced}, {"Manifest", nullptr}};
  if (commit.manifestText && !commit.manifestText->empty()) journal["Manifest"] = *commit.manifestText;
  return journal.dump();
}

std::vector<std::string> JournalNames(const nlohmann::json& journal, const char* member) {
  std::vector<std::string> names = journal.at(member).get<std::vector<std::string>>();
  for (const std::string& name : names)
    if (!PackageManifest::IsPackageFileName(name))
      throw std::invalid_argument("\"" + name + "\" is not a package file name");
  return names;
}

}  // namespace

fs::path PackageUpdaterCommit::JournalFile(const fs::path& dataFolder) { return dataFolder / kJournalFile; }

void PackageUpdaterCommit::Apply(std::vector<Note>& notes) const {
  const fs::path journal = JournalFile(manifestFile.parent_path());
  // From here until the journal is gone, a start finishes this commit before it reads anything
  // (Recover): every ".tmp" is whole now, so the commit can always be carried forward.
  detail::UpdaterWriteFile(journal, JournalText(*this));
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
    try {
      Undo(packageRoot, steps);
      if (!pendingKeep.empty()) {
        std::error_code ignored;
        fs::remove(pendingKeep, ignored);
      }
      // Undone: the old set is whole again, and the journal must not carry the commit forward.
      detail::UpdaterRemove(journal);
    } catch (const std::exception& e) {
      // The journal stays, so the next start carries the commit forward from where it stopped.
      notes.push_back(
          {true, std::string("Update package commit: cannot undo, the next start finishes it: ") + e.what()});
    }
    throw;
  }
  DropKeptFiles(packageRoot, notes);
  // Committed: a journal that stays only makes the next start carry out the same commit again,
  // which finds nothing left to do.
  try {
    detail::UpdaterRemove(journal);
  } catch (const std::exception& e) {
    notes.push_back({false, "Update package commit: cannot remove " + journal.string() + ": " + e.what()});
  }
}

void PackageUpdaterCommit::Recover(const fs::path& dataFolder) {
  const fs::path journalFile = JournalFile(dataFolder);
  std::error_code error;
  if (!fs::exists(journalFile, error)) return;
  const fs::path root = dataFolder / PackageConfig::PackagePath;
  std::vector<std::string> removed, replaced;
  std::optional<std::string> manifest;
  try {
    nlohmann::json journal = nlohmann::json::parse(engine::ReadFileText(journalFile));
    removed = JournalNames(journal, "Remove");
    replaced = JournalNames(journal, "Replace");
    if (journal.at("Manifest").is_string()) manifest = journal["Manifest"].get<std::string>();
  } catch (const std::exception& e) {
    // Written atomically, so only a journal changed by hand is unreadable: the next update's
    // check of every package repairs whatever the commit left.
    Log::Error("Update package commit: unreadable " + journalFile.string() + " (" + e.what() + "), removed");
    fs::remove(journalFile, error);
    return;
  }
  try {
    for (const std::string& name : removed) {
      detail::UpdaterRemove(root / name);
      detail::UpdaterRemove(With(root / name, kKeepExtension));
    }
    // A ".tmp" that is gone was renamed into place already.
    for (const std::string& name : replaced) {
      fs::path file = root / name;
      if (Exists(With(file, PackageUpdater::kTempExtension)))
        detail::UpdaterRename(With(file, PackageUpdater::kTempExtension), file);
    }
    if (manifest) detail::UpdaterWriteFile(dataFolder / PackageConfig::PackageManifest, *manifest);
    std::vector<Note> notes;
    DropKeptFiles(root, notes);
    for (const Note& note : notes) Log::Warn(note.text);
    detail::UpdaterRemove(journalFile);
    Log::Info("Update package commit: finished the commit that an earlier run left unfinished");
  } catch (const std::exception& e) {
    Log::Error("Update package commit: cannot finish the interrupted commit: " + std::string(e.what()));
  }
}

// --- The job ---------------------------------------------------------------------------------

namespace {

std::shared_ptr<PackageCommitJob>& Pending() {
  static std::shared_ptr<PackageCommitJob> pending;
  return pending;
}

// Ends the pending job at the first frame after its file work, whoever waits for it or not.
engine::FrameHookSlot& EndHook() {
  static engine::FrameHookSlot slot([] { PackageCommitJob::FinishPending(false); });
  return slot;
}

}  // namespace

std::shared_ptr<PackageCommitJob> PackageCommitJob::Start(PackageUpdaterCommit commit,
                                                          std::function<void()> inForce) {
  if (Pending()) throw std::logic_error("a package commit is already running");
  std::shared_ptr<PackageCommitJob> job(new PackageCommitJob());
  job->touched_.insert(commit.removed.begin(), commit.removed.end());
  job->touched_.insert(commit.replaced.begin(), commit.replaced.end());
  job->commit_ = std::move(commit);
  job->inForce_ = std::move(inForce);
  Pending() = job;
  EndHook().Ensure();
  engine::WorkerPool::Post([job] {
    try {
      job->commit_.Apply(job->notes_);
    } catch (...) {
      job->error_ = std::current_exception();
    }
    job->done_.store(true, std::memory_order_release);
    job->done_.notify_all();
  });
  return job;
}

void PackageCommitJob::End() {
  finished_ = true;
  Pending().reset();
  for (const PackageUpdaterCommit::Note& note : notes_)
    note.error ? Log::Error(note.text) : Log::Warn(note.text);
  if (error_) return;
  try {
    if (inForce_) inForce_();
  } catch (...) {
    error_ = std::current_exception();
  }
}

bool PackageCommitJob::FinishPending(bool wait) {
  std::shared_ptr<PackageCommitJob> job = Pending();
  if (!job) {
    EndHook().Remove();
    return true;
  }
  if (wait) job->done_.wait(false, std::memory_order_acquire);
  if (!job->done_.load(std::memory_order_acquire)) return false;
  EndHook().Remove();
  job->End();
  return true;
}

bool PackageCommitJob::PendingTouches(std::string_view packageFileName) {
  const std::shared_ptr<PackageCommitJob>& job = Pending();
  return job && job->touched_.contains(std::string(packageFileName));
}

void PackageCommitJob::ResetForTests() { Pending().reset(); }

namespace {
const engine::ProcessState::Holder holder{"Wrenfel::Package::PackageCommitJob",
                                          engine::ProcessState::Stage::System,
                                          &PackageCommitJob::ResetForTests};
}  // namespace

}  // namespace Wrenfel::Package

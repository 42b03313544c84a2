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
// packages, longer than a frame). PackageCommitJob below runs it there and ends it on the main
// thread.
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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

// A commit whose file work (Apply) runs on the worker pool, and its end on the main thread: the
// notes logged and, after a commit, the result put in force (the manifest in force, the loader's
// cache). At most one is pending, from Start until its end has run.
//
// Every package read sees wholly the old set or wholly the new one: the end runs at the first
// frame after the file work (a frame hook, so a stopped update task does not lose it), when the
// update polls, or, blocking, when the loader is about to open a package the commit touches (one
// it removes or replaces). Packages it does not touch are the same in both sets and open without
// waiting. Main thread only, except the job itself.
class PackageCommitJob {
 public:
  // Posts commit.Apply. inForce runs on the main thread at the end when Apply committed; it must
  // not throw (what it throws becomes the job's error).
  static std::shared_ptr<PackageCommitJob> Start(PackageUpdaterCommit commit, std::function<void()> inForce);

  // The pending job's end: runs it when the file work is done, or first waits for that when wait
  // is set. True when no job is pending afterwards.
  static bool FinishPending(bool wait);
  // Whether the pending job, if any, removes or replaces that package file.
  static bool PendingTouches(std::string_view packageFileName);

  // True once the end has run (the update may have been stopped meanwhile).
  bool Finished() const { return finished_; }
  // After the end: what Apply (or inForce) threw, if anything.
  const std::exception_ptr& Error() const { return error_; }

  // Drops the pending job without its end (engine::testing::ResetEngine).
  static void ResetForTests();

 private:
  PackageCommitJob() = default;
  void End();

  PackageUpdaterCommit commit_;
  std::unordered_set<std::string> touched_;
  std::function<void()> inForce_;
  // Written by the job before done_, read by the main thread after it.
  std::vector<PackageUpdaterCommit::Note> notes_;
  std::exception_ptr error_;
  std::atomic<bool> done_{false};
  bool finished_ = false;
};

}  // namespace Wrenfel::Package

#include "Package/PackageUpdater.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "Log/Format.h"
#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "Package/PackageError.h"
#include "Package/PackageLoader.h"
#include "Package/PackageNotify.h"
#include "Package/PackageTips.h"
#include "Package/PackageUpdaterCommit.h"
#include "Package/PackageUpdaterFiles.h"
#include "Utility/CoroutineRunner.h"
#include "Utility/Hash.h"
#include "Utility/Util.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/http/HttpAwait.h"
#include "engine/http/HttpRequest.h"

namespace Wrenfel::Package {

namespace fs = std::filesystem;

int PackageUpdater::downloadTimeoutSeconds_ = PackageUpdater::kDownloadTimeoutSeconds;

namespace {

// A tips text by its locale key, filled with the key's arguments; unset when the locale lacks it.
template <class... A>
void Tips(std::string_view key, bool isError, const A&... args) {
  std::optional<std::string> text;
  if constexpr (sizeof...(A) > 0) {
    if (PackageTips::TryGet(key, text) && text) text = Format(*text, args...);
  } else {
    PackageTips::TryGet(key, text);
  }
  PackageNotify::ChangeTips(text, isError);
}

std::string JoinUrl(const std::string& base, const std::string& filePath) {
  if (!base.empty() && base.back() == '/') return base + filePath;
  return base + "/" + filePath;
}

fs::path DataFolder() { return fs::path(engine::Application::DataFolder()); }

std::string Describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Every name of a manifest becomes a path below the package folder, so each must be a plain
// package file name. Throws naming the first one that is not.
void CheckNames(const PackageManifest& manifest) {
  for (const auto& [name, hash] : manifest.PackageHash)
    if (!PackageManifest::IsPackageFileName(name))
      throw PackageError("Packages.manifest lists \"" + name + "\", which is not a package file name");
}

// The downloads of one update, shared with the detached download lanes, which may outlive the
// update task that started them.
struct DownloadCounts {
  int succeeded = 0;
  int failed = 0;
  std::size_t next = 0;  // the first package of the list that no lane has taken yet
  std::vector<bool> reported;
  std::vector<engine::TaskHandle> lanes;
  std::vector<int> current;  // per lane: the package it is downloading, or -1
};

// One of the update's PackageConfig::MaxParallelDownloads lanes: downloads the next package that
// no lane has taken until none is left. A long list thus never has more requests in flight than
// the setting allows, and a lane starts its next download in the step in which it ended one.
engine::Task<> Lane(std::shared_ptr<DownloadCounts> downloads, int lane,
                    std::function<engine::Task<>(int)> download) {
  while (downloads->next < downloads->reported.size()) {
    const int i = static_cast<int>(downloads->next++);
    downloads->current[lane] = i;
    co_await download(i);
    downloads->current[lane] = -1;
  }
}

void StepProgress(int count) {
  PackageNotify::SetProgress(PackageNotify::Progress() + (1.0f / static_cast<float>(count)) * 0.8f);
}

}  // namespace

// --- Downloads ------------------------------------------------------------------------------------

engine::Task<> PackageUpdater::DownloadWithRetry(std::string url, ReportDownload reportDownload,
                                                 std::shared_ptr<PackageUpdaterSink> sink,
                                                 uint64_t maxBytes) {
  int attempts = PackageConfig::DownloadRetryCount;
  for (;;) {
    auto request = engine::HttpRequest::Get(url);
    request->SetTimeout(downloadTimeoutSeconds_);
    request->SetMaxBodyBytes(maxBytes);
    if (sink != nullptr) {
      sink->Begin();
      request->SetBodySink(sink);
    }
    co_await *request;
    engine::HttpResponse response = request->TakeResponse();
    request.reset();

    std::string error = response.error;
    // A successful request ends once its sink has ended: the file is closed and its digest known.
    if (response.succeeded && sink != nullptr) {
      std::exception_ptr failure;
      try {
        sink->Complete();
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        response.succeeded = false;
        error = Describe(failure);
      } else if (!sink->Intact()) {
        // A transfer cut short without an error (or altered on the way) is a failed attempt.
        error = "the bytes are damaged: " + sink->Digest() + " > " + sink->ExpectedDigest();
        response.succeeded = false;
      }
    }
    if (response.succeeded) {
      Log::Info("Download: " + url + " success");
      reportDownload(response);
      co_return;
    }
    if (sink != nullptr) sink->Discard();
    Tips("DownloadFileFail", true, url, error);
    co_await engine::NextFrame();
    if (--attempts <= 0) co_return;
  }
}

engine::Task<> PackageUpdater::DownloadFile(std::string filePath, ReportDownload reportDownload,
                                            uint64_t maxBytes, std::shared_ptr<PackageUpdaterSink> sink) {
  // The list must not change during an update; a copy keeps a change from pulling it away under
  // the walk all the same.
  const std::vector<std::string> bases = PackageConfig::UpdateUrl;
  for (const std::string& base : bases) {
    std::optional<engine::HttpResponse> stored;
    co_await DownloadWithRetry(
        JoinUrl(base, filePath), [&stored](engine::HttpResponse& response) { stored = std::move(response); },
        sink, maxBytes);
    if (stored) {
      reportDownload(*stored);
      co_return;
    }
  }
  Log::Error("Download: " + filePath + " failed");
}

engine::Task<> PackageUpdater::DownloadPackage(std::string packagePath, std::string packageTemp,
                                               std::string expectedHash,
                                               std::function<void(bool)> reportSuccess) {
  bool success = false;
  std::exception_ptr error;
  try {
    fs::create_directories(fs::path(packageTemp).parent_path());
    // The bytes are digested as they arrive; an attempt whose digest is not the expected one
    // fails and is retried, so a damaged download never reaches the commit.
    auto sink = std::make_shared<PackageUpdaterSink>(packageTemp, expectedHash);
    co_await DownloadFile(
        packagePath, [&success](engine::HttpResponse&) { success = true; }, PackageConfig::MaxPackageBytes,
        sink);
  } catch (...) {
    error = std::current_exception();
    success = false;
  }
  if (error) Log::Error("Download package " + packagePath + " failed: " + Describe(error));
  reportSuccess(success);
}

engine::Task<> PackageUpdater::DownloadPackageManifest(ReportManifest reportManifest) {
  std::string remoteHash;
  co_await DownloadFile(
      std::string(PackageManifest::ManifestHashFile),
      [&remoteHash](engine::HttpResponse& response) { remoteHash = response.Text(); }, kMaxDigestBytes);
  if (remoteHash.empty()) co_return;

  // Read again here: the file, not the manifest in force, is what the server's digest is of.
  fs::path local = DataFolder() / PackageConfig::PackageManifest;
  if (Hash::FileMD5(local.string()) == remoteHash) {
    reportManifest(PackageManifest::Parse(engine::ReadFileText(local)), std::nullopt);
    co_return;
  }
  co_await DownloadFile(
      std::string(PackageConfig::PackageManifest),
      [&reportManifest](engine::HttpResponse& response) {
        std::string text(response.Text());
        PackageManifest manifest = PackageManifest::Parse(text);
        reportManifest(std::move(manifest), std::move(text));
      },
      kMaxManifestBytes);
}

// --- Update ---------------------------------------------------------------------------------------

std::vector<std::string> PackageUpdater::ComparePackages(const PackageManifest& local,
                                                         const PackageManifest& remote,
                                                         const fs::path& packageRoot) {
  // Looked up by name: a walk of the list per package made a set of 100,000 take a minute.
  const PackageManifest::HashIndex localIndex = local.IndexHashes();
  // The folder is read once, at the first kept package: a name it does not hold is missing
  // without a look-up of its own, which a large set of missing files spends most of its time on.
  // Only names it holds are looked up, as before.
  std::unordered_set<std::string> listed;
  enum class Folder { Unread, Listed, Unreadable } folder = Folder::Unread;
  auto mayExist = [&](const std::string& name) {
    if (folder == Folder::Unread) {
      std::error_code error;
      for (fs::directory_iterator it(packageRoot, error), end; !error && it != end; it.increment(error))
        listed.insert(it->path().filename().string());
      // A folder that cannot be read proves nothing: every name is looked up then.
      folder = error && error != std::errc::no_such_file_or_directory ? Folder::Unreadable : Folder::Listed;
    }
    return folder == Folder::Unreadable || listed.contains(name);
  };
  std::vector<std::string> updateList;
  for (const auto& [name, remoteHash] : remote.PackageHash) {
    const std::string* localHash = PackageManifest::Find(localIndex, name);
    if (localHash == nullptr) {
      Log::Info("New package " + name);
    } else if (*localHash != remoteHash) {
      Log::Info("Update package " + name + ": " + *localHash + " > " + remoteHash);
    } else if (fs::path file = packageRoot / name; mayExist(name) && fs::exists(file)) {
      std::string actual = Hash::FileMD5(file.string());
      if (actual == *localHash) continue;
      Log::Info("Corrupted package " + name + ": " + actual + " > " + *localHash);
      PackageNotify::CorruptedPackage(file.string(), actual);
    } else {
      Log::Info("Missed package " + name);
    }
    updateList.push_back(name);
  }
  return updateList;
}

std::vector<std::string> PackageUpdater::RemovedPackages(const PackageManifest& local,
                                                         const PackageManifest& remote) {
  const PackageManifest::HashIndex remoteIndex = remote.IndexHashes();
  std::vector<std::string> removed;
  for (const auto& [name, hash] : local.PackageHash) {
    if (PackageManifest::Find(remoteIndex, name) != nullptr) continue;
    if (!PackageManifest::IsPackageFileName(name)) {
      Log::Error("Update package: the local manifest lists \"" + name +
                 "\", which is not a package file name");
      continue;
    }
    removed.push_back(name);
  }
  return removed;
}

engine::Task<> PackageUpdater::UpdatePackage(PackageManifest local, ReportUpdate reportManifest) {
  bool reported = false;
  auto report = [&](std::optional<PackageManifest> manifest, std::optional<std::string> text,
                    std::optional<std::vector<std::string>> list) {
    reported = true;
    reportManifest(std::move(manifest), std::move(text), std::move(list));
  };
  std::exception_ptr failure;
  try {
    Tips("CheckPackageUpdate", false);

    std::optional<PackageManifest> remote;
    std::optional<std::string> remoteText;
    std::exception_ptr manifestError;
    try {
      co_await DownloadPackageManifest([&](PackageManifest manifest, std::optional<std::string> text) {
        remote = std::move(manifest);
        remoteText = std::move(text);
      });
      if (remote) CheckNames(*remote);
    } catch (...) {
      manifestError = std::current_exception();
    }
    if (manifestError) {
      Log::Error("Package manifest check failed: " + Describe(manifestError));
      remote.reset();
    }
    if (!remote) {
      Tips("GetPackageManifestFail", true);
      report(std::nullopt, std::nullopt, std::nullopt);
      co_return;
    }

    if (Util::VersionCompare(local.AppVersion, remote->AppVersion) != 0 ||
        Util::VersionCompare(local.Version, remote->Version) > 0) {
      Log::Info("Local pacakge version is greater, skip update");
      PackageNotify::SetProgress(1.0f);
      co_return;
    }

    Tips("UpdatePackage", false, remote->Version);
    PackageNotify::SetProgress(0.2f);

    const fs::path packageRoot = DataFolder() / PackageConfig::PackagePath;
    std::vector<std::string> updateList = ComparePackages(local, *remote, packageRoot);
    const PackageManifest::HashIndex remoteIndex = remote->IndexHashes();

    const int count = static_cast<int>(updateList.size());
    auto downloads = std::make_shared<DownloadCounts>();
    downloads->reported.assign(updateList.size(), false);
    // A package that was not reported: its lane was stopped (with the runner's tasks) or failed
    // before it could report. It counts as failed rather than being waited for forever.
    auto lost = [&downloads, &updateList, count](int i) {
      if (downloads->reported[i]) return;
      Log::Error("Download of package " + updateList[i] + " ended without a result");
      downloads->reported[i] = true;
      ++downloads->failed;
      StepProgress(count);
    };
    if (count > 0) {
      CoroutineRunner* runner = CoroutineRunner::Instance();
      if (runner == nullptr) throw std::runtime_error("no CoroutineRunner to run the downloads on");
      auto packages = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
      for (const std::string& name : updateList)
        packages->emplace_back(name, *PackageManifest::Find(remoteIndex, name));
      auto download = [downloads, packages, packageRoot, count](int i) {
        const auto& [name, hash] = (*packages)[i];
        fs::path temp = packageRoot / name;
        temp += kTempExtension;
        return DownloadPackage(std::string(PackageConfig::PackagePath) + "/" + name, temp.string(), hash,
                               [downloads, i, count](bool success) {
                                 downloads->reported[i] = true;
                                 ++(success ? downloads->succeeded : downloads->failed);
                                 StepProgress(count);
                               });
      };
      const int lanes = std::min(count, std::max(1, PackageConfig::MaxParallelDownloads));
      downloads->current.assign(lanes, -1);
      for (int lane = 0; lane < lanes; ++lane)
        downloads->lanes.push_back(runner->StartTask(Lane(downloads, lane, download)));
    }
    co_await engine::Until([&downloads, count, &lost] {
      if (downloads->succeeded + downloads->failed == count) return true;
      bool allDone = true;
      for (std::size_t lane = 0; lane < downloads->lanes.size(); ++lane) {
        if (!downloads->lanes[lane].Done()) {
          allDone = false;
          continue;
        }
        if (downloads->current[lane] >= 0) lost(std::exchange(downloads->current[lane], -1));
      }
      // No lane is left to take the packages that none has taken.
      if (allDone)
        for (; downloads->next < static_cast<std::size_t>(count); ++downloads->next)
          lost(static_cast<int>(downloads->next));
      return downloads->succeeded + downloads->failed == count;
    });

    if (downloads->failed > 0) {
      Log::Errorf("Update package failed: success={0}, failed={1}", downloads->succeeded, downloads->failed);
      report(std::nullopt, std::nullopt, std::nullopt);
      co_return;
    }

    PackageUpdaterCommit commit{packageRoot, RemovedPackages(local, *remote), updateList,
                                DataFolder() / PackageConfig::PackageManifest, remoteText};
    // After the commit the loader reads the new set under the new manifest: the packages it
    // replaced or removed leave its cache.
    auto inForce = [manifest = *remote, dropped = commit.removed, updateList] {
      PackageLoader::PackageManifest = manifest;
      for (const std::string& name : updateList) PackageLoader::Reset(name);
      for (const std::string& name : dropped) PackageLoader::Reset(name);
      PackageConfig::Version = manifest.Version;
    };
    // The file work of a large commit (a rename or two per package) takes longer than a frame, so
    // it runs on the worker pool while the frames go on; nothing else changes the package folder
    // meanwhile. Its end puts the new set in force even when this task is stopped during the wait
    // (PackageCommitJob).
    std::shared_ptr<PackageCommitJob> job = PackageCommitJob::Start(std::move(commit), std::move(inForce));
    co_await engine::Until([&job] {
      if (!job->Finished()) PackageCommitJob::FinishPending(false);
      return job->Finished();
    });
    if (job->Error()) std::rethrow_exception(job->Error());

    // Committed: the new set is in place whatever a listener of the progress does now.
    try {
      PackageNotify::SetProgress(1.0f);
    } catch (...) {
      Log::Error("Update package: a progress listener failed after the commit: " +
                 Describe(std::current_exception()));
    }
    report(std::move(remote), std::move(remoteText), std::move(updateList));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    Log::Error("Update package failed: " + Describe(failure));
    if (!reported) reportManifest(std::nullopt, std::nullopt, std::nullopt);
  }
}

engine::Task<> PackageUpdater::UpdatePackage(std::function<void(bool)> updateSuccess) {
  std::optional<PackageManifest> reported;
  std::exception_ptr failure;
  try {
    // A commit of an update that was stopped during its file work ends first: this one starts
    // from the set it leaves.
    co_await engine::Until([] { return PackageCommitJob::FinishPending(false); });
    if (!PackageLoader::PackageManifest)
      throw std::logic_error("no manifest in force: the package extraction runs before an update");
    reported = PackageLoader::PackageManifest;
    PackageNotify::ChangeVersion(reported->Version);
    co_await UpdatePackage(
        *reported, [&reported](std::optional<PackageManifest> manifest, std::optional<std::string>,
                               std::optional<std::vector<std::string>>) { reported = std::move(manifest); });
    if (reported) {
      PackageConfig::Version = reported->Version;
      PackageNotify::ChangeVersion(reported->Version);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) Log::Error("Update package failed: " + Describe(failure));
  if (updateSuccess) updateSuccess(reported.has_value());
}

}  // namespace Wrenfel::Package

#pragma once
// Internal to the catalog: the operations behind ContentCatalog's calls. Each is a small state
// machine advanced by the catalog's pump (Step), so the whole catalog runs on the main thread
// without blocking: transfers move in the HTTP client, local reads are done in one step.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/Assets.h"
#include "engine/catalog/BundleArchive.h"
#include "engine/catalog/BundleStore.h"
#include "engine/catalog/CatalogKey.h"
#include "engine/catalog/Location.h"
#include "engine/catalog/OperationHandle.h"
#include "engine/catalog/SceneInstance.h"
#include "engine/http/HttpRequest.h"

namespace engine::detail {

// For operations that need the catalog: starts the initialisation when nobody has, and tells
// whether the operation can go on. On a failed initialisation it fails the operation.
class InitializationWait {
 public:
  enum class State { Ready, Waiting, Failed };
  State Check(Operation& op);

 private:
  std::shared_ptr<Operation> waitingFor_;
};

class InitializeOperation final : public Operation {
 public:
  void Step() override;
};

// Gets one bundle ready for reading: opens a local or cached one, or downloads it first.
class BundleAcquisition {
 public:
  explicit BundleAcquisition(LocationPtr bundle) : bundle_(std::move(bundle)) {}
  void Step();
  bool Done() const { return done_; }
  const std::string& Error() const { return error_; }
  const std::shared_ptr<const BundleArchive>& Archive() const { return archive_; }
  const LocationPtr& Bundle() const { return bundle_; }
  // Bytes this acquisition downloads (0 when it needed no download), and those arrived.
  int64_t DownloadTotal() const { return fetch_ ? fetch_->Size() : 0; }
  int64_t DownloadedBytes() const { return fetch_ ? fetch_->Downloaded() : 0; }

 private:
  void Finish(Outcome<std::shared_ptr<const BundleArchive>> opened);
  LocationPtr bundle_;
  std::shared_ptr<BundleFetch> fetch_;
  std::shared_ptr<const BundleArchive> archive_;
  std::string error_;
  bool started_ = false;
  bool done_ = false;
};

// Base of the loads: resolves the locations, gets their bundles, then reads the assets.
class BundleUser {
 protected:
  // Adds acquisitions for the bundles the locations depend on (each bundle once).
  void AcquireBundlesOf(const std::vector<LocationPtr>& locations);
  // Steps the acquisitions; true once all are done. error: the first failure, when one failed.
  bool StepAcquisitions(std::string& error);
  std::shared_ptr<const BundleArchive> ArchiveOf(const Location& asset) const;
  DownloadStatus AcquisitionStatus(bool done) const;
  std::vector<std::unique_ptr<BundleAcquisition>> acquisitions_;
};

class CheckUpdatesOperation final : public ResultOperation<std::vector<std::string>> {
 public:
  ~CheckUpdatesOperation() override;
  // Called at the start: with the catalog already initialised, the digest requests go out now
  // rather than in the first step, so their answers can be in by the next pump. The outcome is
  // still only set in a step.
  void SendIfReady();
  void Step() override;
  void DropResults() override;

 private:
  void SendRequests();
  struct Probe {
    std::string catalogId, url;
    std::unique_ptr<HttpRequest> request;
  };
  InitializationWait init_;
  bool started_ = false;
  std::vector<Probe> probes_;
};

class UpdateCatalogsOperation final : public ResultOperation<std::vector<std::string>> {
 public:
  explicit UpdateCatalogsOperation(std::vector<std::string> ids);
  ~UpdateCatalogsOperation() override;
  void Step() override;
  void DropResults() override;

 private:
  struct Fetch {
    std::string catalogId, url;
    std::unique_ptr<HttpRequest> catalog, signature;
  };
  void Commit();
  InitializationWait init_;
  std::vector<std::string> ids_;
  bool started_ = false;
  std::vector<Fetch> fetches_;
};

class DownloadOperation final : public Operation {
 public:
  explicit DownloadOperation(std::vector<LocationPtr> locations) : locations_(std::move(locations)) {}
  void Step() override;
  DownloadStatus Download() const override;
  void DropResults() override { fetches_.clear(); }

 private:
  InitializationWait init_;
  std::vector<LocationPtr> locations_;
  bool started_ = false;
  std::vector<std::shared_ptr<BundleFetch>> fetches_;
};

template <class T>
class LoadAssetsOperation final : public ResultOperation<std::vector<std::shared_ptr<const T>>>,
                                  private BundleUser {
 public:
  using PerAsset = std::function<void(const std::shared_ptr<const T>&)>;
  LoadAssetsOperation(CatalogKey key, PerAsset perAsset)
      : key_(std::move(key)), perAsset_(std::move(perAsset)) {}
  void Step() override;
  DownloadStatus Download() const override { return AcquisitionStatus(this->done); }
  void DropResults() override {
    this->result.clear();
    acquisitions_.clear();
    perAsset_ = nullptr;
  }

 private:
  InitializationWait init_;
  CatalogKey key_;
  PerAsset perAsset_;
  bool started_ = false;
  std::vector<LocationPtr> locations_;
};

class LoadSpriteOperation final : public ResultOperation<std::shared_ptr<const Sprite>>, private BundleUser {
 public:
  LoadSpriteOperation(std::string key, std::string subObjectName, bool subObjectGiven);
  void Step() override;
  DownloadStatus Download() const override { return AcquisitionStatus(done); }
  void DropResults() override {
    result.reset();
    acquisitions_.clear();
  }

 private:
  InitializationWait init_;
  std::string key_, subObject_;
  bool started_ = false;
  LocationPtr location_;
};

class LoadSceneOperation final : public ResultOperation<SceneInstance>, private BundleUser {
 public:
  LoadSceneOperation(CatalogKey key, bool activateOnLoad) : key_(std::move(key)), activate_(activateOnLoad) {}
  void Step() override;
  DownloadStatus Download() const override { return AcquisitionStatus(done); }
  void DropResults() override {
    result = SceneInstance();
    acquisitions_.clear();
  }

 private:
  InitializationWait init_;
  CatalogKey key_;
  bool activate_;
  bool started_ = false;
  LocationPtr location_;
  SceneInstance pending_;
};

// Ends in its first step: succeeds, or fails with the text given (misuse found at the call; it is
// still reported through the handle, never inside the call). The unload of a single-mode scene
// needs no work of its own.
template <class T>
class ImmediateOperation final : public ResultOperation<T> {
 public:
  ImmediateOperation() = default;
  explicit ImmediateOperation(std::string failure) : failure_(std::move(failure)) {}
  void Step() override {
    if (failure_.empty()) {
      this->Succeed();
    } else {
      this->Fail(failure_);
    }
  }

 private:
  std::string failure_;
};

}  // namespace engine::detail

#pragma once
// Handles of the content catalog's operations.
//
// Every catalog operation starts at once and finishes later, in the catalog's frame hook (never
// inside the call that started it): a caller can attach completion callbacks right after the
// call, and frame-stepped tasks can `co_await handle`. Copies of a handle refer to the same
// operation. A failed operation is Done with Status Failed and an Error text; nothing throws.
//
// Completion callbacks run on the main thread, in the order added, once the operation is done.
// One added to an operation that is already done runs in the next frame hook. A callback removed
// before it ran never runs. Releasing a handle (ContentCatalog::Release) drops what the operation
// holds, makes every copy invalid and cancels callbacks not yet run; an operation started with
// auto-release is released by the catalog after its callbacks have run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Task.h"

namespace engine {

enum class OperationStatus { None, Succeeded, Failed };

// Bytes of bundles an operation has to download, and how many of them have arrived.
struct DownloadStatus {
  int64_t totalBytes = 0;
  int64_t downloadedBytes = 0;
  bool isDone = false;
  float Percent() const {
    return totalBytes > 0 ? static_cast<float>(downloadedBytes) / static_cast<float>(totalBytes)
                          : (isDone ? 1.f : 0.f);
  }
};

class OperationHandle;

namespace detail {

// The state every operation shares; the catalog's operations derive from it (CatalogOperations.h).
class Operation : public std::enable_shared_from_this<Operation> {
 public:
  using Callback = std::function<void(const OperationHandle&)>;
  virtual ~Operation() = default;

  // Moves the operation on; called once per catalog pump while it runs. Calls Succeed or Fail
  // when it is over.
  virtual void Step() = 0;
  virtual DownloadStatus Download() const { return DownloadStatus{0, 0, done}; }
  // Drops assets, bundles and transfers held by the operation (on release).
  virtual void DropResults() {}

  void Succeed();
  void Fail(std::string error);

  bool done = false;
  bool released = false;
  bool autoRelease = false;
  OperationStatus status = OperationStatus::None;
  std::string error;
  int priority = 0;
  // Callbacks still to run, with their ids.
  std::vector<std::pair<int, Callback>> callbacks;
  int nextCallbackId = 1;
  bool callbacksDue = false;  // done, and callbacks are waiting for the pump
};

template <class T>
class ResultOperation : public Operation {
 public:
  T result{};
};

}  // namespace detail

class OperationHandle {
 public:
  OperationHandle() = default;
  explicit OperationHandle(std::shared_ptr<detail::Operation> op) : op_(std::move(op)) {}

  // Refers to an operation that has not been released.
  bool IsValid() const { return op_ && !op_->released; }
  bool IsDone() const { return IsValid() && op_->done; }
  OperationStatus Status() const { return IsValid() ? op_->status : OperationStatus::None; }
  bool Succeeded() const { return Status() == OperationStatus::Succeeded; }
  // Why the operation failed; empty otherwise.
  const std::string& Error() const;
  DownloadStatus GetDownloadStatus() const { return IsValid() ? op_->Download() : DownloadStatus{}; }

  // Returns an id for RemoveCompleted; 0 on an invalid handle (the callback is dropped).
  int AddCompleted(std::function<void(const OperationHandle&)> callback) const;
  void RemoveCompleted(int id) const;

  // co_await handle: resumes once the operation is done or released (at once when it already is).
  auto operator co_await() const {
    auto op = op_;
    return detail::MakeConditionWait([op] { return !op || op->released || op->done; });
  }

  friend bool operator==(const OperationHandle& a, const OperationHandle& b) { return a.op_ == b.op_; }
  const std::shared_ptr<detail::Operation>& Internal() const { return op_; }

 protected:
  std::shared_ptr<detail::Operation> op_;
};

// A handle whose operation gives a result of type T.
template <class T>
class CatalogHandle : public OperationHandle {
 public:
  CatalogHandle() = default;
  explicit CatalogHandle(std::shared_ptr<detail::ResultOperation<T>> op) : OperationHandle(std::move(op)) {}

  // The result once succeeded; the empty value of T otherwise.
  const T& Result() const {
    static const T kEmpty{};
    if (!IsValid() || op_->status != OperationStatus::Succeeded) return kEmpty;
    return static_cast<const detail::ResultOperation<T>&>(*op_).result;
  }

  int AddCompleted(std::function<void(const CatalogHandle<T>&)> callback) const {
    return OperationHandle::AddCompleted(
        [callback = std::move(callback)](const OperationHandle& h) { callback(CatalogHandle<T>::From(h)); });
  }

 private:
  // The typed view of the handle a completion callback is given (it is this one's operation).
  static CatalogHandle<T> From(const OperationHandle& h) {
    CatalogHandle<T> out;
    out.op_ = h.Internal();
    return out;
  }
};

}  // namespace engine

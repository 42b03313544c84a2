/*
 * Runs the content catalog as operations that advance once per frame. Public calls create an
 * operation through Start, which counts it and puts it in the shared state's list; Pump steps the
 * listed operations, runs the callbacks that are due, then drops what is released or finished. A
 * finished operation that has left the list returns through Schedule when someone adds a callback
 * late. The state, the list and the live count have no locks, so everything here must stay on one
 * thread.
 */
#include "engine/catalog/ContentCatalog.h"

#include <algorithm>

#include "engine/catalog/CatalogOperations.h"
#include "engine/catalog/CatalogState.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/ProcessState.h"

namespace engine {

namespace detail {

CatalogState& State() {
  static CatalogState state;
  return state;
}

CatalogState::CatalogState() {
  // Calls State() when it runs instead of capturing this: ResetForTests assigns a temporary
  // CatalogState over the shared one, and a captured pointer would still refer to that temporary.
  bundles.SetCacheFolder([] { return State().CacheFolder(); });
}

std::filesystem::path CatalogState::ShippedFolder() const {
  // Worked out on each call, so a changed setting takes effect at the next use.
  return settings.shippedFolder.empty() ? std::filesystem::path(Application::ShippedFolder()) / "catalog"
                                        : settings.shippedFolder;
}

std::filesystem::path CatalogState::CacheFolder() const {
  return settings.cacheFolder.empty() ? std::filesystem::path(Application::DataFolder()) / "catalog"
                                      : settings.cacheFolder;
}

VariableLookup CatalogState::Variables() const {
  // The lookup owns a copy of the variables. It stays usable if the settings are replaced, but
  // does not see a SetVariable made after it was created.
  auto values = settings.variables;
  return [values](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

namespace {

// The pump runs as a frame hook from the first operation on, and comes back after an engine reset.
FrameHookSlot& PumpHook() {
  // Never destroyed: the engine's hook list may outlive it at process exit.
  static FrameHookSlot& slot = *new FrameHookSlot([] { ContentCatalog::Pump(); });
  return slot;
}

}  // namespace

void Schedule(const std::shared_ptr<Operation>& op) {
  auto& s = State();
  PumpHook().Ensure();
  // An operation may still be listed when a callback is added to it; a second entry would make
  // Pump handle it twice in one frame.
  if (std::find(s.operations.begin(), s.operations.end(), op) == s.operations.end())
    s.operations.push_back(op);
}

void Operation::Succeed() {
  // The first outcome stands: a later Succeed or Fail changes nothing. Callbacks are only marked
  // as due here, and Pump runs them after all steps.
  if (done) return;
  done = true;
  status = OperationStatus::Succeeded;
  callbacksDue = true;
}

void Operation::Fail(std::string why) {
  if (done) return;
  done = true;
  status = OperationStatus::Failed;
  error = std::move(why);
  callbacksDue = true;
}

namespace {

// Counts operations from Track until their release, so a finished operation whose handle is still
// held is included.
size_t liveOperations = 0;

// The released flag is set before anything is dropped, so a nested or repeated call returns at
// once and the count falls only once. Callbacks still waiting are discarded without running. The
// list entry stays until Pump sweeps it.
void ReleaseOperation(Operation& op) {
  if (op.released) return;
  op.released = true;
  op.callbacks.clear();
  op.callbacksDue = false;
  op.DropResults();
  // ResetForTests sets the count to 0 while outside handles may still hold operations; without
  // this test, releasing one of them would wrap the unsigned count.
  if (liveOperations > 0) --liveOperations;
}

void RunCallbacks(const std::shared_ptr<Operation>& op) {
  // Cleared before the loop so that a callback which adds another can set it again. The loop below
  // also picks up that new callback in the same pass.
  op->callbacksDue = false;
  OperationHandle handle(op);
  // Taken one at a time, so a callback that removes a later one keeps it from running.
  while (!op->released && !op->callbacks.empty()) {
    // Moved out and erased before the call, because the callback may add, remove or release and so
    // change this very vector.
    auto callback = std::move(op->callbacks.front().second);
    op->callbacks.erase(op->callbacks.begin());
    // An exception is reported and goes no further, so the remaining callbacks and the other
    // operations in this frame still get their turn.
    try {
      callback(handle);
    } catch (const std::exception& e) {
      Console::Exception(std::string("content catalog completion callback: ") + e.what());
    } catch (...) {
      Console::Exception("content catalog completion callback: unknown error");
    }
  }
  // Comes after the last callback so that callbacks can still read the results. It also applies
  // when there are no callbacks, since Succeed and Fail mark them due regardless.
  if (op->autoRelease && !op->released) ReleaseOperation(*op);
}

}  // namespace

void Track(const std::shared_ptr<Operation>& op, bool autoRelease) {
  op->autoRelease = autoRelease;
  ++liveOperations;
  Schedule(op);
}

}  // namespace detail

// --- Handles --------------------------------------------------------------------------------------

const std::string& OperationHandle::Error() const {
  // Static because the function returns a reference, which must outlive the call even for an
  // invalid handle.
  static const std::string kEmpty;
  return IsValid() ? op_->error : kEmpty;
}

int OperationHandle::AddCompleted(std::function<void(const OperationHandle&)> callback) const {
  if (!IsValid() || !callback) return 0;
  int id = op_->nextCallbackId++;
  op_->callbacks.emplace_back(id, std::move(callback));
  // A finished operation may already have been swept from the list, so it is scheduled again; the
  // callback runs in a Pump, not inside this call.
  if (op_->done) {
    op_->callbacksDue = true;
    detail::Schedule(op_);
  }
  return id;
}

void OperationHandle::RemoveCompleted(int id) const {
  // Tests only the pointer, since removing from an empty list or with an unknown id does nothing.
  // A callback that is already running has left the list and cannot be stopped here.
  if (!op_) return;
  auto& list = op_->callbacks;
  list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& c) { return c.first == id; }),
             list.end());
}

// --- Settings ---------------------------------------------------------------------------------------

void ContentCatalog::Configure(CatalogSettings settings) { detail::State().settings = std::move(settings); }

const CatalogSettings& ContentCatalog::Settings() { return detail::State().settings; }

void ContentCatalog::SetVariable(const std::string& name, std::string value) {
  detail::State().settings.variables[name] = std::move(value);
}

// --- Operations --------------------------------------------------------------------------------------

OperationHandle ContentCatalog::Initialize(bool autoReleaseHandle) {
  auto& s = detail::State();
  auto op = detail::Start<detail::InitializeOperation>(autoReleaseHandle);
  // Recorded only until the catalog is initialised, so a call after success leaves the earlier
  // operation in place.
  if (!s.initialized) s.initialization = op;
  return OperationHandle(op);
}

bool ContentCatalog::IsInitialized() { return detail::State().initialized; }

CatalogHandle<std::vector<std::string>> ContentCatalog::CheckForCatalogUpdates(bool autoReleaseHandle) {
  auto op = detail::Start<detail::CheckUpdatesOperation>(autoReleaseHandle);
  op->SendIfReady();
  return CatalogHandle<std::vector<std::string>>(op);
}

CatalogHandle<std::vector<std::string>> ContentCatalog::UpdateCatalogs(std::vector<std::string> catalogIds,
                                                                       bool autoReleaseHandle) {
  return CatalogHandle<std::vector<std::string>>(
      detail::Start<detail::UpdateCatalogsOperation>(autoReleaseHandle, std::move(catalogIds)));
}

std::vector<std::shared_ptr<const Locator>> ContentCatalog::Locators() { return detail::State().locators; }

int64_t ContentCatalog::BytesToDownload(const Location& location) {
  auto& s = detail::State();
  const BundleSizeData* data = location.SizeData();
  if (!data || location.Type() != ResourceType::Bundle) return 0;
  // Judged on the resolved identifier, because the transform may turn a remote address into a
  // local path or the reverse.
  if (!IsRemoteAddress(ResolveInternalId(location))) return 0;
  // A bundle that is open counts as present, whatever the cache holds. For a remote bundle of 5000
  // bytes the answer is 5000 until it is open or cached, then 0.
  if (s.bundles.FindOpen(data->sha256) || s.bundles.IsCached(*data)) return 0;
  return data->size;
}

void ContentCatalog::SetInternalIdTransform(InternalIdTransform transform) {
  detail::State().transform = std::move(transform);
}

// The reference is to the live setting, so a later SetInternalIdTransform changes what the caller
// sees through it.
const ContentCatalog::InternalIdTransform& ContentCatalog::GetInternalIdTransform() {
  return detail::State().transform;
}

std::string ContentCatalog::ResolveInternalId(const Location& location) {
  const auto& transform = detail::State().transform;
  return transform ? transform(location) : location.InternalId();
}

OperationHandle ContentCatalog::DownloadDependencies(const std::vector<LocationPtr>& locations,
                                                     bool autoReleaseHandle) {
  return OperationHandle(detail::Start<detail::DownloadOperation>(autoReleaseHandle, locations));
}

template <class T>
CatalogHandle<std::vector<std::shared_ptr<const T>>> ContentCatalog::LoadAssets(
    const CatalogKey& key, std::function<void(const std::shared_ptr<const T>&)> perAsset) {
  return CatalogHandle<std::vector<std::shared_ptr<const T>>>(
      detail::Start<detail::LoadAssetsOperation<T>>(false, key, std::move(perAsset)));
}

// The template body is visible only in this source file, so each asset type needs an explicit
// instantiation here or its callers will not link.
template CatalogHandle<std::vector<std::shared_ptr<const TextAsset>>> ContentCatalog::LoadAssets<TextAsset>(
    const CatalogKey&, std::function<void(const std::shared_ptr<const TextAsset>&)>);
template CatalogHandle<std::vector<std::shared_ptr<const Sprite>>> ContentCatalog::LoadAssets<Sprite>(
    const CatalogKey&, std::function<void(const std::shared_ptr<const Sprite>&)>);
template CatalogHandle<std::vector<std::shared_ptr<const SpriteAtlas>>>
ContentCatalog::LoadAssets<SpriteAtlas>(const CatalogKey&,
                                        std::function<void(const std::shared_ptr<const SpriteAtlas>&)>);

CatalogHandle<std::shared_ptr<const Sprite>> ContentCatalog::LoadSprite(const std::string& key) {
  return CatalogHandle<std::shared_ptr<const Sprite>>(
      detail::Start<detail::LoadSpriteOperation>(false, key, "", false));
}

// The final true marks that a sub-object name was given, which keeps an empty name distinct from
// the one-argument form.
CatalogHandle<std::shared_ptr<const Sprite>> ContentCatalog::LoadSprite(const std::string& key,
                                                                        const std::string& subObjectName) {
  return CatalogHandle<std::shared_ptr<const Sprite>>(
      detail::Start<detail::LoadSpriteOperation>(false, key, subObjectName, true));
}

CatalogHandle<SceneInstance> ContentCatalog::LoadScene(const CatalogKey& key, SceneLoadMode,
                                                       bool activateOnLoad, int priority) {
  auto op = detail::Start<detail::LoadSceneOperation>(false, key, activateOnLoad);
  // Setting this after Start is early enough, because Start only lists the operation and Pump
  // reads the priority when it sorts.
  op->priority = priority;
  return CatalogHandle<SceneInstance>(op);
}

OperationHandle ContentCatalog::UnloadScene(const OperationHandle& sceneHandle, bool autoReleaseHandle) {
  // Reported through the returned operation, so Release and its console warning are not reached.
  if (!sceneHandle.IsValid())
    return OperationHandle(detail::Start<detail::ImmediateOperation<bool>>(
        autoReleaseHandle, "Unload of a scene handle that is not valid"));
  Release(sceneHandle);
  return OperationHandle(detail::Start<detail::ImmediateOperation<bool>>(autoReleaseHandle));
}

void ContentCatalog::Release(const OperationHandle& handle) {
  if (!handle.IsValid()) {
    Console::Warning("ContentCatalog: release of a handle that is not valid (never set, or released before)");
    return;
  }
  detail::ReleaseOperation(*handle.Internal());
}

// --- Frame ---------------------------------------------------------------------------------------------

void ContentCatalog::Pump() {
  auto& s = detail::State();
  // A copy, because steps and callbacks may start operations and grow the list during the loops.
  // It also keeps each operation alive until this pump ends.
  auto ops = s.operations;
  // Stable, so equal priorities keep their list order: 0, 100, 0 runs as second, first, third.
  std::stable_sort(ops.begin(), ops.end(),
                   [](const auto& a, const auto& b) { return a->priority > b->priority; });
  for (const auto& op : ops) {
    // Checked at each turn, since an earlier step in this frame may have released a later
    // operation.
    if (op->released || op->done) continue;
    try {
      op->Step();
    } catch (const std::exception& e) {
      // Only this operation fails; if it had already finished before throwing, Fail leaves its
      // outcome alone.
      op->Fail(std::string("content catalog: ") + e.what());
    } catch (...) {
      op->Fail("content catalog: unknown error");
    }
  }
  // Callbacks after every step, so each sees the catalog as this frame left it. Operations started
  // by a callback wait for the next pump.
  for (const auto& op : ops)
    if (!op->released && op->callbacksDue) detail::RunCallbacks(op);

  auto& list = s.operations;
  // Sweeps the real list, not the copy, so operations added during this pump stay. A finished one
  // with callbacks due also stays for the next pump.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const auto& op) { return op->released || (op->done && !op->callbacksDue); }),
             list.end());
}

size_t ContentCatalog::OperationCount() { return detail::liveOperations; }

void ContentCatalog::ResetForTests() {
  auto& s = detail::State();
  detail::PumpHook().Remove();
  // Outside handles can keep operations alive past the reset, so their results are dropped while
  // the old state still exists.
  for (auto& op : s.operations) op->DropResults();
  s = detail::CatalogState{};
  detail::liveOperations = 0;
}

namespace {
const engine::ProcessState::Holder holder{"engine::ContentCatalog", engine::ProcessState::Stage::Services,
                                          &ContentCatalog::ResetForTests};
}  // namespace

}  // namespace engine

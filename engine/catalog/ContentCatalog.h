#pragma once
// The content catalog: content by key from bundles that ship with the app or are downloaded.
//
// Trust: every catalog (shipped, cached or downloaded) must carry a valid Ed25519 signature for
// the configured public key, and every bundle (local, cached or downloaded) must match the size
// and SHA-256 digest its signed catalog gives, before anything is read from it. A bundle that
// does not match is never used; a cached one that no longer matches is deleted and fetched again.
//
// Operations (all return at once; see OperationHandle.h for how they finish):
//   Initialize               read the shipped catalog, or the cached update of it when present
//   CheckForCatalogUpdates   fetch each remote catalog digest and compare it with the catalog in
//                            use; the result lists the ids of catalogs that changed. Once the
//                            catalog is initialised the requests go out within the call
//   UpdateCatalogs           fetch, check and cache the named catalogs and put them in use
//   DownloadDependencies     fetch the remote bundles of the given locations into the cache; a
//                            download goes to a temporary name, is checked, then renamed into
//                            place, so a cut or altered download is never used
//   LoadAssets               every asset of a type under a key or label, with a per-asset callback
//   LoadSprite               a sprite by key, by "atlas[sprite]", or by key and sub-object name
//   LoadScene / UnloadScene  scenes (single mode) through their scene assets
// Any operation started before Initialize starts the initialisation itself and waits for it.
// Loads of remote content that is not cached yet download it first.
//
// Frame order: operations advance in the catalog's frame hook, highest priority first (scene
// loads carry theirs; everything else has 0), then completion callbacks run. An operation is
// never done within the call that starts it; work that needs no transfer is done in the first
// frame hook after the call, so a task awaiting it resumes in that frame.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/Assets.h"
#include "engine/catalog/CatalogKey.h"
#include "engine/catalog/CatalogSettings.h"
#include "engine/catalog/Location.h"
#include "engine/catalog/Locator.h"
#include "engine/catalog/OperationHandle.h"
#include "engine/catalog/SceneInstance.h"

namespace engine {

class ContentCatalog {
 public:
  // --- Settings -------------------------------------------------------------------------------
  // Settings apply to the next initialisation; placeholders are filled when a catalog is read.
  static void Configure(CatalogSettings settings);
  static const CatalogSettings& Settings();
  static void SetVariable(const std::string& name, std::string value);

  // --- Start-up and catalog updates --------------------------------------------------------------
  // A second call after success succeeds without reading again; a call after a failure tries anew.
  static OperationHandle Initialize(bool autoReleaseHandle = true);
  static bool IsInitialized();
  static CatalogHandle<std::vector<std::string>> CheckForCatalogUpdates(bool autoReleaseHandle = true);
  // Result: the ids updated. All or nothing: when one catalog fails, none is replaced.
  static CatalogHandle<std::vector<std::string>> UpdateCatalogs(std::vector<std::string> catalogIds,
                                                                bool autoReleaseHandle = true);

  // --- What the catalog holds ---------------------------------------------------------------------
  static std::vector<std::shared_ptr<const Locator>> Locators();
  // Bytes still to download for a bundle location: its size when it is remote and not in the
  // cache, otherwise 0 (also for locations that are not bundles).
  static int64_t BytesToDownload(const Location& location);

  // The hook that rewrites a location's internal identifier before the catalog uses it (as an
  // address or a path). Setting one replaces the one before; an empty function removes it.
  using InternalIdTransform = std::function<std::string(const Location&)>;
  static void SetInternalIdTransform(InternalIdTransform transform);
  static const InternalIdTransform& GetInternalIdTransform();
  // The identifier the catalog uses for a location: the hook's answer, or the identifier itself.
  static std::string ResolveInternalId(const Location& location);

  // --- Downloads ------------------------------------------------------------------------------------
  // The status counts only bundles that were missing when the download started.
  static OperationHandle DownloadDependencies(const std::vector<LocationPtr>& locations,
                                              bool autoReleaseHandle = false);

  // --- Loads ----------------------------------------------------------------------------------------
  // T is TextAsset, Sprite or SpriteAtlas. Fails when the key names no asset of that type, or when
  // any of the assets fails to load; perAsset runs for each asset, in catalog order, as it loads.
  template <class T>
  static CatalogHandle<std::vector<std::shared_ptr<const T>>> LoadAssets(
      const CatalogKey& key, std::function<void(const std::shared_ptr<const T>&)> perAsset = {});

  // A key ending in "]" names a sprite inside an atlas: "icons[left]".
  static CatalogHandle<std::shared_ptr<const Sprite>> LoadSprite(const std::string& key);
  // With a sub-object name, the key names an atlas and the name a sprite in it.
  static CatalogHandle<std::shared_ptr<const Sprite>> LoadSprite(const std::string& key,
                                                                 const std::string& subObjectName);

  // Loads the scene asset's bundle, then (with activateOnLoad) the engine scene in single mode;
  // done when the engine has loaded it. Without activateOnLoad, done once it can be activated
  // (SceneInstance::Activate).
  static CatalogHandle<SceneInstance> LoadScene(const CatalogKey& key,
                                                SceneLoadMode mode = SceneLoadMode::Single,
                                                bool activateOnLoad = true, int priority = 100);
  // Releases a scene load (its bundle goes once nothing else uses it). With single-mode scenes
  // the scene's objects stay until the next scene load replaces them.
  static OperationHandle UnloadScene(const OperationHandle& sceneHandle, bool autoReleaseHandle = true);

  // Releases an operation's handle and everything it holds; an operation still running stops.
  // Releasing an invalid handle writes a warning to the console and does nothing else.
  static void Release(const OperationHandle& handle);

  // --- Frame --------------------------------------------------------------------------------------------
  // The catalog's frame hook (added by the first operation); tests without a frame loop call it.
  static void Pump();
  // Operations not yet released.
  static size_t OperationCount();

  // Tests only: forgets settings, catalogs, operations, the hook and the open bundles.
  static void ResetForTests();
};

}  // namespace engine

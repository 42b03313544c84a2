/*
 * Starts sprite and scene loads on the catalog and keeps the resulting handle in the reference,
 * which blocks a second load until that handle is released or forgotten. A refused load comes back
 * as a failed operation, so callers handle it like any load that failed, and handle_ stays as it
 * was.
 */
#include "engine/catalog/CatalogOperations.h"
#include "engine/catalog/CatalogState.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/catalog/SceneReference.h"
#include "engine/catalog/SpriteReference.h"
#include "engine/core/Console.h"

namespace engine {

CatalogHandle<std::shared_ptr<const Sprite>> SpriteReference::LoadAsset() {
  using Handle = CatalogHandle<std::shared_ptr<const Sprite>>;
  using Failed = detail::ImmediateOperation<std::shared_ptr<const Sprite>>;
  // Overwriting handle_ here would lose the only way this reference has to release the first load.
  // A load that failed still counts as held until it is released.
  if (IsValid())
    return Handle(
        detail::Start<Failed>(false, "The sprite reference " + assetKey_ + " already holds a load"));
  if (!RuntimeKeyIsValid())
    return Handle(detail::Start<Failed>(false, "The sprite reference holds no asset"));
  handle_ = subObjectName_.empty() ? ContentCatalog::LoadSprite(assetKey_)
                                   : ContentCatalog::LoadSprite(assetKey_, subObjectName_);
  return handle_;
}

void SpriteReference::ReleaseAsset() {
  if (!IsValid()) {
    Console::Warning("SpriteReference " + assetKey_ + ": no load to release");
    return;
  }
  ContentCatalog::Release(handle_);
  handle_ = {};
}

CatalogHandle<SceneInstance> SceneReference::LoadScene(SceneLoadMode mode, bool activateOnLoad,
                                                       int priority) {
  using Handle = CatalogHandle<SceneInstance>;
  using Failed = detail::ImmediateOperation<SceneInstance>;
  if (IsValid())
    return Handle(detail::Start<Failed>(false, "The scene reference " + key_ + " already holds a load"));
  if (!RuntimeKeyIsValid()) return Handle(detail::Start<Failed>(false, "The scene reference holds no scene"));
  handle_ = ContentCatalog::LoadScene(CatalogKey(key_), mode, activateOnLoad, priority);
  return handle_;
}

OperationHandle SceneReference::UnloadScene() {
  auto unload = ContentCatalog::UnloadScene(handle_);
  // Cleared without waiting for the unload; the returned handle is what tells when it is over.
  handle_ = {};
  return unload;
}

}  // namespace engine

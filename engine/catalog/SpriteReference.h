#pragma once
// A reference to a sprite asset of the content catalog, as components hold it in their editor
// data. It may hold no asset (empty key). When it names an atlas, a sub-object name picks the
// sprite inside it. A load through the reference is held by the reference itself until
// ReleaseAsset; a second load while one is held fails (release first).
#include <memory>
#include <string>

#include "engine/catalog/Assets.h"
#include "engine/catalog/OperationHandle.h"

namespace engine {

class SpriteReference {
 public:
  SpriteReference() = default;
  explicit SpriteReference(std::string assetKey, std::string subObjectName = {})
      : assetKey_(std::move(assetKey)), subObjectName_(std::move(subObjectName)) {}

  const std::string& AssetKey() const { return assetKey_; }
  // Names an asset at all.
  bool RuntimeKeyIsValid() const { return !assetKey_.empty(); }
  const std::string& SubObjectName() const { return subObjectName_; }
  void SetSubObjectName(std::string name) { subObjectName_ = std::move(name); }

  // Holds a load that has not been released.
  bool IsValid() const { return handle_.IsValid(); }
  const CatalogHandle<std::shared_ptr<const Sprite>>& OperationHandle() const { return handle_; }

  CatalogHandle<std::shared_ptr<const Sprite>> LoadAsset();
  // Releases the held load; without one, a warning on the console.
  void ReleaseAsset();

 private:
  std::string assetKey_;
  std::string subObjectName_;
  CatalogHandle<std::shared_ptr<const Sprite>> handle_;
};

}  // namespace engine

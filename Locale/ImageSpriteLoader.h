#pragma once
// Shows a sprite of the content catalog in a UI image, named by a key.
//
// Setting SpriteKey releases what the component loaded before and loads the new sprite: by the
// key itself from the catalog when SpriteReference holds no asset, or when the key is the
// catalog's "atlas[sprite]" form; otherwise as the sprite of that name inside the atlas that
// SpriteReference holds. A load that was replaced or released never reaches the image, because
// its completion is detached before the release. An empty key releases everything and hides the
// image. A failed load is logged and leaves the image as it was.
//
// The editor (or an object template, see Configure) sets Target (the image; it must be set) and
// SpriteReference. The component requires
// a UI image on its object, and an object carries one at most. A key set before the engine's
// creation call is only stored; the creation call loads it. Destruction releases the loads but
// leaves the image alone.
// Main thread only.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <tuple>

#include "engine/catalog/Assets.h"
#include "engine/catalog/OperationHandle.h"
#include "engine/catalog/SpriteReference.h"
#include "engine/core/Component.h"
#include "engine/core/Entity.h"
#include "engine/core/Resources.h"
#include "engine/ui/Image.h"

namespace Wrenfel {

class ImageSpriteLoader : public engine::Component, public engine::Configurable {
 public:
  using RequiredComponents = std::tuple<engine::Image>;
  static constexpr bool kOnePerObject = true;

  ImageSpriteLoader() = default;
  // A copy takes the editor's values (Target as it is, the reference's asset and sub-object name);
  // it holds no load and no key of its own until it is created.
  ImageSpriteLoader(const ImageSpriteLoader& other);

  // The reference to a sprite asset (or an atlas) of the catalog; may hold no asset.
  engine::SpriteReference SpriteReference;

  engine::Image* Target() const { return target_.Get(); }
  void SetTarget(engine::Image* image) { target_ = image; }

  const std::string& SpriteKey() const { return spriteKey_; }
  void SetSpriteKey(const std::string& value);

  // The editor's stored values: "Target", the path of the object that carries the image from
  // this component's object ("" for the same object, "Frame/Icon" for a descendant), found by
  // the creation call; and "SpriteReference", the asset key or
  // {"assetKey": ..., "subObjectName": ...}.
  void Configure(const nlohmann::json& fields) override;

 protected:
  void OnCreated() override;
  void OnDestroying() override;

 private:
  using SpriteHandle = engine::CatalogHandle<std::shared_ptr<const engine::Sprite>>;

  void ReleaseAsset(bool hide);
  void OnLoadCompleted(const SpriteHandle& handle);
  // Attaches OnLoadCompleted to the load; it is never called once this component is gone.
  int AttachCompletion(const SpriteHandle& handle);

  // The image named by a template's "Target" path.
  void ResolveTargetPath();

  engine::Ref<engine::Image> target_;
  std::optional<std::string> targetPath_;
  SpriteHandle handle_;
  int handleCallback_ = 0;
  int referenceCallback_ = 0;
  bool hasAwaked_ = false;
  std::string spriteKey_;
};

}  // namespace Wrenfel

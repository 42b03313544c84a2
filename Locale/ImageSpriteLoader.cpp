#include "Locale/ImageSpriteLoader.h"

#include "Log/Log.h"
#include "Utility/Extension.h"
#include "engine/catalog/ContentCatalog.h"

namespace Wrenfel {

ImageSpriteLoader::ImageSpriteLoader(const ImageSpriteLoader& other)
    : engine::Component(other),
      SpriteReference(other.SpriteReference.AssetKey(), other.SpriteReference.SubObjectName()),
      target_(other.target_) {}

void ImageSpriteLoader::SetSpriteKey(const std::string& value) {
  if (!hasAwaked_) {
    spriteKey_ = value;
    return;
  }
  if (value.empty()) {
    ReleaseAsset(true);
    spriteKey_ = value;
    return;
  }
  if (value == spriteKey_) return;

  ReleaseAsset(false);
  spriteKey_ = value;
  // "atlas[sprite]" is the catalog's own key for a sprite inside an atlas, so it goes to the
  // catalog as it is even when the reference names an atlas.
  if (!SpriteReference.RuntimeKeyIsValid() || value.ends_with("]")) {
    handle_ = engine::ContentCatalog::LoadSprite(value);
    handleCallback_ = AttachCompletion(handle_);
  } else {
    SpriteReference.SetSubObjectName(value);
    referenceCallback_ = AttachCompletion(SpriteReference.LoadAsset());
  }
}

int ImageSpriteLoader::AttachCompletion(const SpriteHandle& handle) {
  return handle.AddCompleted([self = engine::Ref<ImageSpriteLoader>(this)](const SpriteHandle& done) {
    if (!self.IsNull()) self->OnLoadCompleted(done);
  });
}

void ImageSpriteLoader::ReleaseAsset(bool hide) {
  if (SpriteReference.IsValid()) {
    SpriteReference.OperationHandle().RemoveCompleted(referenceCallback_);
    SpriteReference.ReleaseAsset();
  }
  referenceCallback_ = 0;
  if (handle_.IsValid()) {
    handle_.RemoveCompleted(handleCallback_);
    engine::ContentCatalog::Release(handle_);
  }
  handle_ = {};
  handleCallback_ = 0;
  spriteKey_.clear();
  if (hide) {
    target_->SetSprite(nullptr);
    target_->SetEnabled(false);
  }
}

void ImageSpriteLoader::OnLoadCompleted(const SpriteHandle& handle) {
  if (handle.Succeeded()) {
    target_->SetSprite(handle.Result());
    target_->SetEnabled(true);
  } else {
    Log::Error(Extension::GetFullPath(&GetTransform()) + " load sprite " + spriteKey_ + " fail");
  }
}

void ImageSpriteLoader::OnCreated() {
  hasAwaked_ = true;
  if (!spriteKey_.empty()) {
    std::string stored = std::move(spriteKey_);
    spriteKey_.clear();
    SetSpriteKey(stored);
  }
}

void ImageSpriteLoader::OnDestroying() { ReleaseAsset(false); }

}  // namespace Wrenfel

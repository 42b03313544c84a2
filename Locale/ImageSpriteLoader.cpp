/*
 * Loads the sprite named by a key and puts it into the target image. Before creation a key is only
 * stored; OnCreated resolves the target and then replays that key. From then on SetSpriteKey drops
 * the old load, starts one by catalog key or through SpriteReference, and attaches a completion
 * that ends in OnLoadCompleted. Each route keeps its own callback id, and ReleaseAsset clears
 * both.
 */
#include "Locale/ImageSpriteLoader.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Log/Log.h"
#include "Utility/Extension.h"
#include "engine/catalog/ContentCatalog.h"

namespace Wrenfel {

// The reference is rebuilt from its two names, so the copy takes over no load. The unresolved path
// goes along because the source may not have been created yet.
ImageSpriteLoader::ImageSpriteLoader(const ImageSpriteLoader& other)
    : engine::Component(other),
      SpriteReference(other.SpriteReference.AssetKey(), other.SpriteReference.SubObjectName()),
      target_(other.target_),
      targetPath_(other.targetPath_) {}

void ImageSpriteLoader::Configure(const nlohmann::json& fields) {
  if (auto it = fields.find("Target"); it != fields.end()) {
    if (!it->is_string()) throw std::invalid_argument("\"Target\" must be the path of an object");
    targetPath_ = it->get<std::string>();
  }
  if (auto it = fields.find("SpriteReference"); it != fields.end()) {
    // An absent assetKey defaults to null and fails the string test; an absent subObjectName
    // defaults to "" and passes.
    if (it->is_string()) {
      SpriteReference = engine::SpriteReference(it->get<std::string>());
    } else if (it->is_object() && it->value("assetKey", nlohmann::json()).is_string() &&
               it->value("subObjectName", nlohmann::json("")).is_string()) {
      SpriteReference = engine::SpriteReference((*it)["assetKey"].get<std::string>(),
                                                it->value("subObjectName", std::string()));
    } else {
      throw std::invalid_argument(
          "\"SpriteReference\" must be an asset key or {\"assetKey\": ..., \"subObjectName\": ...}");
    }
  }
}

void ImageSpriteLoader::ResolveTargetPath() {
  const std::string path = *std::exchange(targetPath_, std::nullopt);
  const engine::Transform* node = &GetTransform();
  // "Frame/Icon" finds "Frame" at 0 to 5, then "Icon" at 6 to 10, and start 11 ends the loop.
  // Empty segments are skipped, so "" stays on this object.
  for (std::size_t start = 0; node && start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) node = node->Find(std::string_view(path).substr(start, slash - start));
    start = slash + 1;
  }
  engine::Image* image = node ? node->GetObject().GetComponent<engine::Image>() : nullptr;
  if (!image) {
    Log::Error(Extension::GetFullPath(&GetTransform()) + " has no image at Target \"" + path + "\"");
    return;
  }
  target_ = image;
}

void ImageSpriteLoader::SetSpriteKey(const std::string& value) {
  if (!hasAwaked_) {
    spriteKey_ = value;
    return;
  }
  // Tested before the equality check, so an empty key hides the image even when no key was set.
  if (value.empty()) {
    ReleaseAsset(true);
    spriteKey_ = value;
    return;
  }
  // A failed load keeps its key, so setting the same key again starts no new load.
  if (value == spriteKey_) return;

  // Must come before the assignment below, because ReleaseAsset clears spriteKey_. The image is
  // not touched until the new load succeeds.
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
  if (targetPath_) ResolveTargetPath();
  hasAwaked_ = true;
  if (!spriteKey_.empty()) {
    // The key is moved out and the field cleared, or SetSpriteKey would see an equal key and load
    // nothing. hasAwaked_ must already be true, or the key would only be stored again.
    std::string stored = std::move(spriteKey_);
    spriteKey_.clear();
    SetSpriteKey(stored);
  }
}

void ImageSpriteLoader::OnDestroying() { ReleaseAsset(false); }

}  // namespace Wrenfel

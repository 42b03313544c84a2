#pragma once
// An image whose sprite follows the locale: the current locale's text for Key is the sprite key
// (see ImageSpriteLoader). A key the locale lacks releases and hides the image; with no locale
// loaded the image keeps what it shows. While disabled it does not follow locale changes and
// catches up when enabled again.
// Main thread only.
#include <string>

#include "Locale/ImageSpriteLoader.h"
#include "Utility/Event.h"

namespace Wrenfel::Locale {

class LocalizedImage : public ImageSpriteLoader {
 public:
  LocalizedImage() = default;
  // A copy takes the key; it subscribes to the locale when it is enabled.
  LocalizedImage(const LocalizedImage& other) : ImageSpriteLoader(other), key_(other.key_) {}

  const std::string& Key() const { return key_; }
  // A different key is stored and shown (when a locale is loaded); the current one does nothing.
  void SetKey(const std::string& key);

  // The editor's stored values: those of ImageSpriteLoader, and "key" (text).
  void Configure(const nlohmann::json& fields) override;

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  void LocalizeIfReady();
  void OnLocalize();

  std::string key_;
  ScopedConnection subscription_;
};

}  // namespace Wrenfel::Locale

/*
 * Feeds the locale's text for key_ to the base class as its sprite key. Key changes, enabling and
 * locale loads all lead to OnLocalize, which does the look-up and calls SetSpriteKey.
 */
#include "Locale/LocalizedImage.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "Locale/Localization.h"
#include "engine/core/Entity.h"

namespace Wrenfel::Locale {

void LocalizedImage::SetKey(const std::string& key) {
  if (key == key_) return;
  key_ = key;
  LocalizeIfReady();
}

void LocalizedImage::Configure(const nlohmann::json& fields) {
  ImageSpriteLoader::Configure(fields);
  if (auto it = fields.find("key"); it != fields.end()) {
    if (!it->is_string()) throw std::invalid_argument("\"key\" must be a string");
    // Stored without a look-up; enabling applies it.
    key_ = it->get<std::string>();
  }
}

void LocalizedImage::OnEnabled() {
  subscription_ = Localization::OnLocalize.Connect([self = engine::Ref<LocalizedImage>(this)] {
    if (!self.IsNull()) self->OnLocalize();
  });
  // The event reports only later loads, so a locale loaded before this point has to be applied
  // here.
  LocalizeIfReady();
}

void LocalizedImage::OnDisabled() { subscription_.Reset(); }

void LocalizedImage::LocalizeIfReady() {
  if (Localization::Ready()) OnLocalize();
}

void LocalizedImage::OnLocalize() {
  // A missing key and a key without a text both release and hide.
  std::optional<std::string> text;
  Localization::TryGet(key_, text);
  SetSpriteKey(text.value_or(std::string()));
}

}  // namespace Wrenfel::Locale

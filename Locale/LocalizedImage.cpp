#include "Locale/LocalizedImage.h"

#include <optional>

#include "Locale/Localization.h"
#include "engine/core/Entity.h"

namespace Wrenfel::Locale {

void LocalizedImage::SetKey(const std::string& key) {
  if (key == key_) return;
  key_ = key;
  LocalizeIfReady();
}

void LocalizedImage::OnEnabled() {
  subscription_ = Localization::OnLocalize.Connect([self = engine::Ref<LocalizedImage>(this)] {
    if (!self.IsNull()) self->OnLocalize();
  });
  LocalizeIfReady();
}

void LocalizedImage::OnDisabled() { subscription_.Reset(); }

void LocalizedImage::LocalizeIfReady() {
  if (Localization::Ready()) OnLocalize();
}

void LocalizedImage::OnLocalize() {
  std::optional<std::string> text;
  if (Localization::TryGet(key_, text))
    SetSpriteKey(*text);
  else
    SetSpriteKey({});
}

}  // namespace Wrenfel::Locale

#pragma once
// The two kinds of text label: the plain UI text label, and the rich-text label, whose text may
// carry markup such as "<color=red>...</color>". Both simply hold the text they show.
//
// Template fields: "text".
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Resources.h"

namespace engine {

class TextLabelBase : public Component, public Configurable {
 public:
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  void Configure(const nlohmann::json& fields) override;

 private:
  std::string text_;
};

// The plain UI text label.
class TextLabel final : public TextLabelBase {};

// The rich-text label.
class RichTextLabel final : public TextLabelBase {};

}  // namespace engine

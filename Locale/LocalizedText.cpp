/*
 * Shows the locale's text for a key, filled with optional arguments, in a label on the same
 * object. Key and argument changes, enabling and locale loads lead to OnLocalize, which picks the
 * text, and SetText, which writes it. The locale subscription is made in OnEnabled and dropped in
 * OnDisabled.
 */
#include "Locale/LocalizedText.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "Locale/Localization.h"
#include "Log/Format.h"
#include "Log/Log.h"
#include "Utility/Extension.h"
#include "engine/core/Entity.h"
#include "engine/core/TypeName.h"
#include "engine/ui/TextLabel.h"

namespace Wrenfel::Locale {
namespace {

// The bare name of a label kind, for the error line ("TextLabel").
template <class T>
std::string KindName() {
  std::string name = engine::FullTypeName<T>();
  // Keeps what follows the last dot: "a.b.C" gives "C".
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += args[i];
  }
  return text;
}

}  // namespace

// setText_ is not copied, since it is bound to the source's label and the copy would write there.
LocalizedText::LocalizedText(const LocalizedText& other)
    : engine::Component(other), engine::Configurable(other), key_(other.key_), args_(other.args_) {}

void LocalizedText::SetKey(const std::string& key) {
  if (key == key_) return;
  key_ = key;
  LocalizeIfReady();
}

void LocalizedText::SetArgs(std::vector<std::string> args) {
  // There is no equality check as in SetKey: each call refreshes the label.
  args_ = std::move(args);
  LocalizeIfReady();
}

void LocalizedText::Format(std::string key, std::vector<std::string> args) {
  // Both values are replaced before the single refresh, so the new key is never formatted with the
  // old arguments.
  key_ = std::move(key);
  args_ = std::move(args);
  LocalizeIfReady();
}

void LocalizedText::Configure(const nlohmann::json& fields) {
  if (fields.contains("key")) {
    if (!fields["key"].is_string()) throw std::invalid_argument("\"key\" must be a string");
    key_ = fields["key"].get<std::string>();
  }
  if (fields.contains("args")) {
    const auto& args = fields["args"];
    if (!args.is_array()) throw std::invalid_argument("\"args\" must be an array of strings");
    // Filled aside, so a bad element throws before args_ changes.
    std::vector<std::string> stored;
    for (const auto& arg : args) {
      if (!arg.is_string()) throw std::invalid_argument("\"args\" must be an array of strings");
      stored.push_back(arg.get<std::string>());
    }
    args_ = std::move(stored);
  }
}

void LocalizedText::OnEnabled() {
  // A component dropped without its disable call (an engine reset) is skipped, never called.
  subscription_ = Localization::OnLocalize.Connect([self = engine::Ref<LocalizedText>(this)] {
    if (!self.IsNull()) self->OnLocalize();
  });
  LocalizeIfReady();
}

void LocalizedText::OnDisabled() { subscription_.Reset(); }

// Without a locale the label is blanked, whereas LocalizedImage keeps its sprite.
void LocalizedText::LocalizeIfReady() {
  if (Localization::Ready())
    OnLocalize();
  else
    SetText({});
}

void LocalizedText::OnLocalize() {
  std::string text;
  std::optional<std::string> stored;
  if (key_.empty()) {
    text = "[UNKNOWN]";
  } else if (!Localization::TryGet(key_, stored)) {
    // A key "title" that the locale lacks shows as "[title]".
    text = "[" + key_ + "]";
  } else if (!stored) {
    // A key whose value in the locale is null: nothing to show, with or without arguments.
  } else if (args_.empty()) {
    text = *stored;
  } else {
    // A pattern that does not fit the arguments throws. Caught here, it shows the unfilled pattern
    // in red, and the exception does not reach the caller, which may be a locale load raising its
    // event.
    try {
      text = FormatList(*stored, args_);
    } catch (const std::exception&) {
      text = "<color=red>" + *stored + "</color>";
      Log::Error("Localize " + key_ + " with [" + Joined(args_) + "] failed");
    }
  }
  SetText(text);
}

void LocalizedText::SetText(const std::string& text) {
  // The label is searched for on the first write and then remembered. A TextLabel wins over a
  // RichTextLabel; when neither is found nothing is remembered, so the next write searches again.
  if (setText_) {
    setText_(text);
    return;
  }
  if (auto* label = GetComponent<engine::TextLabel>()) {
    setText_ = [label = engine::Ref<engine::TextLabel>(label)](const std::string& t) { label->SetText(t); };
  } else if (auto* rich = GetComponent<engine::RichTextLabel>()) {
    setText_ = [rich = engine::Ref<engine::RichTextLabel>(rich)](const std::string& t) { rich->SetText(t); };
  } else {
    Log::Error("LocalizedText " + Extension::GetFullPath(&GetTransform()) + " require " +
               KindName<engine::TextLabel>() + "/" + KindName<engine::RichTextLabel>());
    return;
  }
  setText_(text);
}

}  // namespace Wrenfel::Locale

#pragma once
// Ties one text label on the same object to a localization key and a list of format arguments.
//
// The label shows the key's text in the current locale, formatted with the arguments when there
// are any, and follows every locale change while the component is enabled. What cannot be
// resolved is marked: "[UNKNOWN]" for an empty key, "[" + key + "]" for a key the locale lacks,
// and the raw text in red ("<color=red>...</color>") with an error line when the arguments do not
// fit it. With no locale loaded the label is emptied.
//
// It writes into the plain UI text label of its object, or else its rich-text label; the first
// label found is kept for the component's life. It runs in edit mode too, and an object carries
// one at most.
// Main thread only.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "Utility/Event.h"
#include "engine/core/Component.h"
#include "engine/core/Resources.h"

namespace Wrenfel::Locale {

class LocalizedText : public engine::Component, public engine::Configurable {
 public:
  static constexpr bool kRunsInEditMode = true;
  static constexpr bool kOnePerObject = true;

  LocalizedText() = default;
  // A copy takes the key and the arguments; it finds its own label and subscribes when enabled.
  LocalizedText(const LocalizedText& other);

  const std::string& Key() const { return key_; }
  // A different key is stored and shown (when a locale is loaded); the current one does nothing.
  void SetKey(const std::string& key);

  const std::vector<std::string>& Args() const { return args_; }
  // Always stores and shows, even the arguments already set.
  void SetArgs(std::vector<std::string> args);

  // Stores both and shows them, without comparing.
  void Format(std::string key, std::vector<std::string> args);

  // The editor's stored values: "key" (text) and "args" (array of texts).
  void Configure(const nlohmann::json& fields) override;

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  void LocalizeIfReady();
  void OnLocalize();
  void SetText(const std::string& text);

  std::string key_;
  std::vector<std::string> args_;
  std::function<void(const std::string&)> setText_;
  ScopedConnection subscription_;
};

}  // namespace Wrenfel::Locale

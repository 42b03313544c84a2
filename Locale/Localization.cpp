#include "Locale/Localization.h"

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "Log/Log.h"
#include "Package/PackageLoader.h"
#include "Package/PackageTips.h"
#include "engine/core/BoundedJson.h"
#include "engine/core/ProcessState.h"

namespace Wrenfel::Locale {

namespace {

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
// A null value in the locale file is a key without a text.
using Dictionary = std::unordered_map<std::string, std::optional<std::string>, KeyHash, std::equal_to<>>;

std::optional<std::string> localeCode_;
// Replaced whole on each load and never edited, so a reload cannot change a text under a reader.
std::unique_ptr<const Dictionary> localeDict_;

// The locale text as a dictionary, or the reason it is not one. Every member must be a string or
// null: a nested value or a number is a content error, not something to guess a text for.
std::unique_ptr<const Dictionary> ParseLocale(const std::string& text, std::string& error) {
  // A locale is one flat object; the limits keep a broken or hostile file from taking the process.
  constexpr engine::JsonLimits kLimits{std::size_t{32} << 20, 8};
  auto read = engine::ReadBoundedJson<nlohmann::json>(text, kLimits);
  if (!read) {
    error = read.error == engine::JsonReadError::Syntax ? std::string("not valid JSON") : read.message;
    return nullptr;
  }
  nlohmann::json& json = read.value;
  if (!json.is_object()) {
    error = "not a JSON object";
    return nullptr;
  }
  auto dict = std::make_unique<Dictionary>();
  dict->reserve(json.size());
  for (auto& item : json.items()) {
    if (item.value().is_null()) {
      dict->emplace(item.key(), std::nullopt);
      continue;
    }
    if (!item.value().is_string()) {
      error = "the value of \"" + engine::EchoText(item.key()) + "\" is not a string";
      return nullptr;
    }
    dict->emplace(item.key(), std::move(item.value().get_ref<std::string&>()));
  }
  return dict;
}

}  // namespace

Event<> Localization::OnLocalize;

bool Localization::Ready() { return localeDict_ != nullptr; }

std::string Localization::LocaleFile(const std::optional<std::string>& localeCode) {
  return "Locales/" + localeCode.value_or(std::string()) + ".json";
}

const std::optional<std::string>& Localization::LocaleCode() { return localeCode_; }

void Localization::SetLocaleCode(const std::optional<std::string>& localeCode) {
  if (localeCode == localeCode_) return;
  LoadLocaleFile(localeCode);
}

void Localization::Reload() {
  // Copied: the load replaces localeCode_ while it reads the argument.
  const std::optional<std::string> code = localeCode_;
  LoadLocaleFile(code);
}

bool Localization::TryGet(std::string_view key, std::optional<std::string>& value) {
  if (localeDict_) {
    if (auto it = localeDict_->find(key); it != localeDict_->end()) {
      value = it->second;
      return true;
    }
  }
  value.reset();
  return false;
}

std::optional<std::string> Localization::Get(std::string_view key) {
  std::optional<std::string> value;
  TryGet(key, value);
  return value;
}

std::optional<std::string> Localization::Get(std::string_view key, const std::vector<std::string>& args) {
  std::optional<std::string> text;
  if (!TryGet(key, text) || !text) return std::nullopt;
  return FormatList(*text, args);
}

bool Localization::LoadLocaleFile(const std::optional<std::string>& localeCode) {
  const std::string path = LocaleFile(localeCode);
  std::unique_ptr<const Dictionary> dict;
  std::string error;
  try {
    const std::optional<std::string> text = Package::PackageLoader::ReadAllText(path);
    if (!text) {
      Log::Error("Load locale file " + path + " failed");
      return false;
    }
    dict = ParseLocale(*text, error);
  } catch (const std::exception& e) {
    // A damaged package: the store keeps the locale it has rather than end the caller's task.
    error = e.what();
  }
  if (!dict) {
    Log::Error("Load locale file " + path + " failed: " + error);
    return false;
  }
  localeDict_ = std::move(dict);
  localeCode_ = localeCode;
  // From now on the package store's tips texts come from this store.
  Package::PackageTips::SetLookup(&Localization::TryGet);
  OnLocalize();
  return true;
}

void Localization::ResetForTests() {
  localeCode_.reset();
  localeDict_.reset();
  OnLocalize.Clear();
}

namespace {
const engine::ProcessState::Holder holder{"Wrenfel::Locale::Localization",
                                          engine::ProcessState::Stage::System, &Localization::ResetForTests};
}  // namespace

}  // namespace Wrenfel::Locale

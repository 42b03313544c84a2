/*
 * Turns the JSON resource into one settings object that callers then share read-only. Instance
 * asks Load when nothing is cached; Load runs a FieldReader over the asset field by field and
 * gives either a fully read object or null. A member of the wrong type travels as an exception
 * from the reader to Load, which turns it into a console error and null. A failure is not
 * remembered, so the resource is read again on each access until a load succeeds.
 */
#include "sdkbridge/AdManagerSettings.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/Console.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Resources.h"

namespace {

// Reads the asset's members into the fields; a member of the wrong type throws naming the field
// (never its value: some fields are secrets).
class FieldReader {
 public:
  explicit FieldReader(const nlohmann::json& asset) : asset_(asset) {}

  // A missing member leaves the field's default, but a null member empties it: umengChannel given
  // as null ends up empty, not GooglePlay.
  void Text(const char* name, std::string& field) const {
    const nlohmann::json* member = Find(name);
    if (!member) return;
    if (member->is_null()) {
      field.clear();
    } else if (member->is_string()) {
      field = member->get<std::string>();
    } else {
      Wrong(name, "a text");
    }
  }

  void List(const char* name, AdManagerSettings::IdList& field) const {
    const nlohmann::json* member = Find(name);
    if (!member) return;
    if (member->is_null()) {
      // Unset and empty stay distinct: null gives nullopt, while [] gives a list without entries.
      field.reset();
      return;
    }
    if (!member->is_array()) Wrong(name, "a list of texts");
    // Collected aside and moved in at the end, so a bad entry throws before the field is touched.
    std::vector<std::string> items;
    for (const auto& item : *member) {
      if (!item.is_string()) Wrong(name, "a list of texts");
      items.push_back(item.get<std::string>());
    }
    field = std::move(items);
  }

  void Int32(const char* name, std::int32_t& field) const {
    const nlohmann::json* member = Find(name);
    if (!member) return;
    // Null is refused here, unlike for texts and lists, and so is 120.0, which the JSON library
    // holds as a floating-point number.
    if (!member->is_number_integer()) Wrong(name, "a 32-bit whole number");
    // The library stores a parsed non-negative whole number as unsigned, so it is compared as
    // uint64: 18446744073709551615 read as int64 first would become -1 and pass. Negative numbers
    // take the signed branch, where -2147483649 is refused.
    const bool fits = member->is_number_unsigned()
                          ? member->get<std::uint64_t>() <=
                                static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                          : member->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                member->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) Wrong(name, "a 32-bit whole number");
    const auto value = member->get<std::int64_t>();
    field = static_cast<std::int32_t>(value);
  }

 private:
  const nlohmann::json* Find(const char* name) const {
    auto it = asset_.find(name);
    return it == asset_.end() ? nullptr : &*it;
  }
  [[noreturn]] static void Wrong(const char* name, const char* kind) {
    throw std::invalid_argument(std::string("the field ") + name + " must be " + kind);
  }

  // Borrowed, so the asset must outlive the reader; Load holds it until it returns.
  const nlohmann::json& asset_;
};

std::unique_ptr<const AdManagerSettings> Load() {
  const auto asset = engine::Resources::LoadJson(AdManagerSettings::kResourcePath);
  // No asset gives null without a console line; wrong content leaves one.
  if (!asset) return nullptr;
  if (!asset->is_object()) {
    engine::Console::Error("AdManagerSettings: the asset is not a JSON object");
    return nullptr;
  }
  // Filled as a local object, so an exception part-way discards the half-read settings.
  auto settings = std::make_unique<AdManagerSettings>();
  try {
    const FieldReader read(*asset);
    read.List("iOSBannerID", settings->iOSBannerID);
    read.List("iOSInterstitialID", settings->iOSInterstitialID);
    read.List("iOSVideoID", settings->iOSVideoID);
    read.List("iOSOpenID", settings->iOSOpenID);
    read.List("iOSRewardedInterstitialID", settings->iOSRewardedInterstitialID);
    read.List("AndroidBannerID", settings->AndroidBannerID);
    read.List("AndroidInterstitialID", settings->AndroidInterstitialID);
    read.List("AndroidVideoID", settings->AndroidVideoID);
    read.List("AndroidOpenID", settings->AndroidOpenID);
    read.List("AndroidRewardedInterstitialID", settings->AndroidRewardedInterstitialID);
    read.Int32("RepeatTime", settings->RepeatTime);
    read.Text("iOSAdmobId", settings->iOSAdmobId);
    read.Text("AppleID", settings->AppleID);
    read.Text("iOSUmengAppid", settings->iOSUmengAppid);
    read.Text("iOSPangleAppID", settings->iOSPangleAppID);
    read.Text("iOSFacebookID", settings->iOSFacebookID);
    read.Text("iOSFacebookDisplayname", settings->iOSFacebookDisplayname);
    read.Text("iOSFacebookClientToken", settings->iOSFacebookClientToken);
    read.Text("iOSGameId", settings->iOSGameId);
    read.Text("iOSGameSecret", settings->iOSGameSecret);
    read.Text("AndroidAdmobId", settings->AndroidAdmobId);
    read.Text("AndroidUmengAppid", settings->AndroidUmengAppid);
    read.Text("AndroidPangleAppID", settings->AndroidPangleAppID);
    read.Text("AndroidFacebookID", settings->AndroidFacebookID);
    read.Text("AndroidFacebookClientToken", settings->AndroidFacebookClientToken);
    read.Text("AndroidFacebookDisplayname", settings->AndroidFacebookDisplayname);
    read.Text("AndroidGameId", settings->AndroidGameId);
    read.Text("AndroidGameSecret", settings->AndroidGameSecret);
    read.Text("GoogleGamesAppID", settings->GoogleGamesAppID);
    read.Text("umengChannel", settings->umengChannel);
  } catch (const std::invalid_argument& e) {
    engine::Console::Error(std::string("AdManagerSettings: ") + e.what());
    return nullptr;
  }
  return settings;
}

}  // namespace

// The pointer is good until ResetForTests destroys the object, so it must not be kept across a
// reset.
const AdManagerSettings* AdManagerSettings::Instance() {
  if (!cached_) {
    cached_ = Load();
    if (!cached_) return nullptr;
    engine::Console::Log("AdManagerSettings Loaded");
  }
  return cached_.get();
}

void AdManagerSettings::ResetForTests() { cached_.reset(); }

namespace {
const engine::ProcessState::Holder holder{"AdManagerSettings", engine::ProcessState::Stage::System,
                                          &AdManagerSettings::ResetForTests};
}  // namespace

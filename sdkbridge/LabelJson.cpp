/*
 * Builds an ordered JSON object from the caller's pairs, with null for what is unset, and writes
 * it through the shared Compact.
 */
#include "sdkbridge/LabelJson.h"

#include <nlohmann/json.hpp>

namespace {
std::string Compact(const nlohmann::ordered_json& json) {
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

std::string LabelJson(const std::optional<LabelDictionary>& lable) {
  if (!lable) return "null";
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  // A repeated key keeps its first place and takes the last value: a=1, b=2, a=3 gives
  // {"a":"3","b":"2"}.
  for (const auto& [key, value] : *lable) object[key] = value ? nlohmann::ordered_json(*value) : nullptr;
  return Compact(object);
}

std::string ListsJson(
    const std::vector<std::pair<std::string, const std::optional<std::vector<std::string>>*>>& lists) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  // The pointer must not be null; only the optional behind it may be empty.
  for (const auto& [key, list] : lists) object[key] = *list ? nlohmann::ordered_json(**list) : nullptr;
  return Compact(object);
}

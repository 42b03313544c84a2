/*
 * Converts the SDK's records to JSON text and back. Writing puts the members in a fixed order and
 * serialises them through Dump. Reading starts from an empty record: ParseObject accepts the text
 * only if it is an object, then Read copies the members over one at a time.
 */
#include "sdkfacade/VqErr.h"

#include <nlohmann/json.hpp>

namespace Sdk {

namespace {

std::optional<nlohmann::json> ParseObject(std::string_view text) {
  // With exceptions switched off, malformed text yields a discarded value, which the next line
  // turns into nullopt.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

void Read(const nlohmann::json& json, const char* name, std::string& into) {
  // A missing, null or numeric member leaves the target untouched, so it does not reject the whole
  // record.
  auto found = json.find(name);
  if (found != json.end() && found->is_string()) into = found->get<std::string>();
}

std::string Dump(const nlohmann::ordered_json& json) {
  // Invalid UTF-8 becomes the replacement character; the default handler would throw.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string VqErr::ToJson() const { return Dump(nlohmann::ordered_json{{"errMsg", errMsg}}); }

std::optional<VqErr> VqErr::FromJson(std::string_view text) {
  auto json = ParseObject(text);
  if (!json) return std::nullopt;
  VqErr record;
  Read(*json, "errMsg", record.errMsg);
  return record;
}

std::string VqUserInfo::ToJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["errMsg"] = errMsg;
  json["userId"] = userId;
  json["userName"] = userName;
  json["vqUid"] = vqUid;
  json["token"] = token;
  return Dump(json);
}

std::optional<VqUserInfo> VqUserInfo::FromJson(std::string_view text) {
  auto json = ParseObject(text);
  if (!json) return std::nullopt;
  VqUserInfo record;
  Read(*json, "errMsg", record.errMsg);
  Read(*json, "userId", record.userId);
  Read(*json, "userName", record.userName);
  Read(*json, "vqUid", record.vqUid);
  Read(*json, "token", record.token);
  return record;
}

}  // namespace Sdk

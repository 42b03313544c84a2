/*
 * Builds a request body as an ordered list of named values and writes it as JSON text. The Add
 * methods append and return the request, so calls can be chained; a name added twice appears
 * twice. Both JSON forms share Write, which makes the logged text match the sent one apart from
 * the member left out.
 */
#include "accountservice/AccountRequest.h"

namespace Sdk {

std::string AccountRequest::Member::Text() const {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::to_string(std::get<std::int64_t>(value));
}

AccountRequest& AccountRequest::AddText(std::string name, std::string value) {
  members_.push_back({std::move(name), std::move(value)});
  return *this;
}

AccountRequest& AccountRequest::AddNumber(std::string name, std::int64_t value) {
  members_.push_back({std::move(name), value});
  return *this;
}

std::vector<std::string> AccountRequest::Values() const {
  std::vector<std::string> values;
  // Leaves room for one more value, so a caller can append a key without a reallocation.
  values.reserve(members_.size() + 1);
  for (const auto& member : members_) values.push_back(member.Text());
  return values;
}

std::string AccountRequest::ToJson() const { return Write({}); }

std::string AccountRequest::ToLoggedJson(std::string_view leaveOut) const { return Write(leaveOut); }

std::string AccountRequest::Write(std::string_view leaveOut) const {
  std::string out = "{";
  bool first = true;
  for (const auto& member : members_) {
    // An empty leaveOut drops nothing, which is how ToJson gets the full text.
    if (!leaveOut.empty() && member.name == leaveOut) continue;
    // A flag instead of the index, since the first member may be the one left out.
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, member.name);
    out += ':';
    if (const auto* text = std::get_if<std::string>(&member.value))
      AppendJsonString(out, *text);
    else
      out += std::to_string(std::get<std::int64_t>(member.value));
  }
  out += '}';
  return out;
}

void AccountRequest::AppendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace Sdk

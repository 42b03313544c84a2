#pragma once
// The body of one account service request: a JSON object whose members keep the order in which
// they were added, with texts and whole numbers as values.
//
//   Sdk::AccountRequest request;
//   request.AddText("markid", id).AddNumber("type", type);
//   Sdk::AccountProtocol::AddEnvelope(request, gameId, timestamp);
//   request.AddText("sign", Sdk::AccountProtocol::GetSign(request, gameKey));
//
// The JSON text is compact. In strings the quotation mark and the backslash get a backslash
// before them; backspace, tab, line feed, form feed and carriage return are written \b \t \n \f
// \r; any other byte below 0x20 as \u and four upper-case hex digits; every other byte, non-ASCII
// ones included, unchanged. Numbers are plain decimal digits with a leading "-" when negative.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Sdk {

class AccountRequest {
 public:
  struct Member {
    std::string name;
    std::variant<std::string, std::int64_t> value;
    // The value as the signature input takes it: the text, or the digits the JSON text shows.
    std::string Text() const;
  };

  AccountRequest& AddText(std::string name, std::string value);
  AccountRequest& AddNumber(std::string name, std::int64_t value);

  const std::vector<Member>& Members() const { return members_; }
  // The value texts in member order.
  std::vector<std::string> Values() const;
  std::string ToJson() const;
  // The JSON text for the log: the member named leaveOut is dropped.
  std::string ToLoggedJson(std::string_view leaveOut) const;

  // Appends s as a JSON string, with the escaping described above.
  static void AppendJsonString(std::string& out, std::string_view s);

 private:
  std::string Write(std::string_view leaveOut) const;
  std::vector<Member> members_;
};

}  // namespace Sdk

// Arbitrary bytes as an account service reply body: the check gives a message and never fails,
// and it calls a reply a success only when the body is a JSON object with a success code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "accountservice/AccountProtocol.h"
#include "engine/core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (engine::Console::SetEcho(false), true);
  (void)quiet;
  engine::HttpResponse response{true, 200, "", std::string(reinterpret_cast<const char*>(data), size)};
  const std::string message = Sdk::AccountProtocol::CheckError(response);
  if (message.empty()) {
    auto reply = nlohmann::json::parse(response.body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object() || !reply.contains("code")) std::abort();
    const auto& code = reply["code"];
    std::string text = code.is_string() ? code.get<std::string>() : code.dump();
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '+'; });
    if (text != "200" && text != "2000" && text != "2100" && text != "2200") std::abort();
  }
  return 0;
}

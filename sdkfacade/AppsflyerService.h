#pragma once
// Event tracking and revenue reports for the attribution service, through the game SDK's Java
// class com.zvk.appsflyer.AppsflyerService: each operation is one static Java call with the current
// activity first. The class and the activity are bound on first use; where no Java side is bound
// (the editor, or no JVM in the process) every operation returns at once without effect.
#include <string>

namespace Sdk {

class AppsflyerService {
 public:
  static void SetCustomerIdAndLogSession(const std::string& cuid);
  // map: the event's parameters as one JSON object text, or "" for none.
  static void LogEvent(const std::string& eventName, const std::string& map);
  // The revenue travels as a boxed double ...
  static void Purchase(double revenue, const std::string& currency, const std::string& productId);
  // ... or as the caller's text, unchanged.
  static void Purchase(const std::string& revenue, const std::string& currency, const std::string& productId);
};

}  // namespace Sdk

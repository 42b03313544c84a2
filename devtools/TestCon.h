#pragma once
// Test settings of the account service for developers: a test base address, a game identifier
// and the game's secret, all build settings (devtools/CMakeLists.txt). Nothing in the system reads
// them. The secret is configuration only: never log it or show it.
#include <string_view>

#include "devtools/DevtoolsBuildSettings.h"

class TestCon {
 public:
  static constexpr std::string_view baseUrl = DevtoolsBuildSettings::kTestServiceBase;
  static constexpr std::string_view gameId = DevtoolsBuildSettings::kTestGameId;
  // 32 decimal digits, or empty when the build sets none.
  static constexpr std::string_view gameSecret = DevtoolsBuildSettings::kTestGameSecret;
};

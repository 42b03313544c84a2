#pragma once
// The events an analytics instance can send by itself, as a set of flags.
//
//   AppStart  "app_start" when the flag is enabled and each time the app resumes from a pause
//   AppEnd    "app_end" when the app is paused or quits, with "duration": seconds since the start
//   Crash     "app_crash" for every error the engine console receives as an exception (what the
//             engine reports for a throwing component call, task or hook), with "reason"
//   Install   "app_install" once per app identifier and data folder (a preference remembers it)
// All of them together are the set 51.
#include <cstdint>

namespace engine::analytics {

enum class AutoEvents : std::uint32_t {
  None = 0,
  AppStart = 1,
  AppEnd = 2,
  Crash = 16,
  Install = 32,
  All = 1 | 2 | 16 | 32,
};

constexpr AutoEvents operator|(AutoEvents a, AutoEvents b) {
  return static_cast<AutoEvents>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool Has(AutoEvents set, AutoEvents flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

inline constexpr const char* kAppStartEvent = "app_start";
inline constexpr const char* kAppEndEvent = "app_end";
inline constexpr const char* kAppCrashEvent = "app_crash";
inline constexpr const char* kAppInstallEvent = "app_install";

}  // namespace engine::analytics

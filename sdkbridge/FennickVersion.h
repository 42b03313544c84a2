#pragma once
// Version texts of the bridge and of the backend services facade; nothing in the system reads
// them.

struct FennickMobVersion {
  static constexpr const char* Ad_Version = "2.8.0.0";
};

struct FennickMobServicesVersion {
  static constexpr const char* Ad_Version = "1.6.0";
};

#pragma once
// Fills PackageConfig with this build's values, and changes them later on request.
//
// The filling runs once, just before the first use of any member of this class; the launcher's
// first start-up step (RefreshHashSalt) is that first use, so every package setting is in place
// before anything else of the store runs. In order: package mode on, channel "GooglePlay",
// Version = application version + ".1", the channel's API root + "/qorn/api", no update bases,
// 3 download attempts, the salt, the script search paths, and the content server root +
// "/static/Update" (+ "/Preview" when the preference "PreviewMode" is 1).
// Main thread only.
#include <string>
#include <string_view>

namespace Wrenfel::Package {

class PackageConfigBuilder {
 public:
  // The preference that SetUpdateUrl writes and the filling reads: 1 preview, 0 (or absent) not.
  static constexpr const char* kPreviewModeKey = "PreviewMode";

  // HashSalt again from the current application version: the MD5 of the build's salt prefix
  // followed by the version. Same version, same salt.
  static void RefreshHashSalt();

  // Saves the preview choice in the preferences at once and makes UpdateUrl the one base of the
  // channel: content server root + "/static/Update/" + AppStore + "/" + ("Preview" or the
  // application version). RemoteLoadPath keeps its value until the next start.
  static void SetUpdateUrl(bool preview);

  // The API base of a channel: "Wechat", "Drq" and "DrqAppStore" have their own roots, every
  // other channel the default one; "/qorn/api" follows.
  static std::string ApiUrlOf(std::string_view appStore);

  // The filling runs again at the next use (engine::testing::ResetEngine calls this).
  static void ResetForTests();

 private:
  static void EnsureInitialized();
};

}  // namespace Wrenfel::Package

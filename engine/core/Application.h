#pragma once
// Application settings and the quit request. Every setting is settable by tests and the player.
// Thread-safe: settings may be read from any thread.
#include <string>

#include "engine/core/Language.h"

namespace engine {

enum class Platform { Linux, Windows, MacOS, Android, IPhone };

class Application {
 public:
  // The writable data folder (preferences, downloaded files) and the read-only folder of the
  // files shipped with the app. Defaults: "data" and "shipped" below the current folder.
  static std::string DataFolder();
  static void SetDataFolder(std::string folder);
  static std::string ShippedFolder();
  static void SetShippedFolder(std::string folder);
  // Where Resources reads templates and settings assets. Default: "resources".
  static std::string ResourcesFolder();
  static void SetResourcesFolder(std::string folder);

  static std::string Version();  // default "1.0.0"
  static void SetVersion(std::string version);
  static std::string ProductName();  // default "Wrenfel"
  static void SetProductName(std::string name);
  static Platform GetPlatform();  // default Linux
  static void SetPlatform(Platform platform);
  static bool IsEditor();  // default false
  static void SetEditor(bool editor);
  static Language SystemLanguage();  // default English
  static void SetSystemLanguage(Language language);
  static std::string DeviceId();  // default "headless-device"
  static void SetDeviceId(std::string id);

  // Asks the frame loop to quit after the current frame, with this exit code. A later request
  // does not change the code of the first.
  static void Quit(int exitCode = 0);
  static bool QuitRequested();
  static int ExitCode();
};

const char* PlatformName(Platform platform);

}  // namespace engine

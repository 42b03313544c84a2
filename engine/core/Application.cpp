// Application settings and the quit request.
#include "engine/core/Application.h"

#include <mutex>

#include "engine/core/EngineInternal.h"
#include "engine/core/Preferences.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace {
// The initial values double as the reset state, since ResetApplication assigns a fresh Settings.
struct Settings {
  std::string dataFolder = "data";
  std::string shippedFolder = "shipped";
  std::string resourcesFolder = "resources";
  std::string version = "1.0.0";
  std::string productName = "Wrenfel";
  Platform platform = Platform::Linux;
  bool editor = false;
  Language language = Language::English;
  std::string deviceId = "headless-device";
  bool quitRequested = false;
  int exitCode = 0;
};
// Function-local statics are built on first use, so the settings work even when a static
// initializer in another file asks for them.
std::mutex& M() {
  static std::mutex m;
  return m;
}
Settings& S() {
  static Settings settings;
  return settings;
}
// Takes the field as a member pointer, so one locked function serves each getter. The value is
// copied out before the lock is released, so a later Set call does not touch the caller's string.
template <class T>
T Read(T Settings::*member) {
  std::lock_guard lock(M());
  return S().*member;
}
// T is deduced from both arguments and must agree, so a string setting needs a std::string, not a
// literal.
template <class T>
void Write(T Settings::*member, T value) {
  std::lock_guard lock(M());
  S().*member = std::move(value);
}
}  // namespace

std::string Application::DataFolder() { return Read(&Settings::dataFolder); }
void Application::SetDataFolder(std::string folder) {
  bool changed;
  {
    // The inner block ends the lock before Preferences::Unload runs: the mutex is not recursive,
    // so a call from there back into Application would deadlock.
    std::lock_guard lock(M());
    // Compared before folder is moved from. Setting the same folder again leaves the preferences
    // loaded.
    changed = S().dataFolder != folder;
    S().dataFolder = std::move(folder);
  }
  // Preferences live in the data folder: the next use reads them from the new one.
  if (changed) Preferences::Unload();
}
std::string Application::ShippedFolder() { return Read(&Settings::shippedFolder); }
void Application::SetShippedFolder(std::string folder) { Write(&Settings::shippedFolder, std::move(folder)); }
std::string Application::ResourcesFolder() { return Read(&Settings::resourcesFolder); }
void Application::SetResourcesFolder(std::string folder) {
  Write(&Settings::resourcesFolder, std::move(folder));
}
std::string Application::Version() { return Read(&Settings::version); }
void Application::SetVersion(std::string version) { Write(&Settings::version, std::move(version)); }
std::string Application::ProductName() { return Read(&Settings::productName); }
void Application::SetProductName(std::string name) { Write(&Settings::productName, std::move(name)); }
Platform Application::GetPlatform() { return Read(&Settings::platform); }
void Application::SetPlatform(Platform platform) { Write(&Settings::platform, platform); }
bool Application::IsEditor() { return Read(&Settings::editor); }
void Application::SetEditor(bool editor) { Write(&Settings::editor, editor); }
Language Application::SystemLanguage() { return Read(&Settings::language); }
void Application::SetSystemLanguage(Language language) { Write(&Settings::language, language); }
std::string Application::DeviceId() { return Read(&Settings::deviceId); }
void Application::SetDeviceId(std::string id) { Write(&Settings::deviceId, std::move(id)); }

void Application::Quit(int exitCode) {
  std::lock_guard lock(M());
  // The first request wins: after Quit(3), a Quit(0) returns here and ExitCode() stays 3. The
  // check and both writes share one lock, so a thread that sees the request also reads its code.
  if (S().quitRequested) return;
  S().quitRequested = true;
  S().exitCode = exitCode;
}
bool Application::QuitRequested() { return Read(&Settings::quitRequested); }
int Application::ExitCode() { return Read(&Settings::exitCode); }

const char* PlatformName(Platform platform) {
  switch (platform) {
    case Platform::Linux:
      return "Linux";
    case Platform::Windows:
      return "Windows";
    case Platform::MacOS:
      return "MacOS";
    case Platform::Android:
      return "Android";
    case Platform::IPhone:
      return "IPhone";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "Linux";
}

namespace detail {
void ResetApplication() {
  std::lock_guard lock(M());
  // Also clears a pending quit request and its exit code.
  S() = Settings{};
}
namespace {
const ProcessState::Holder holder{"engine::Application", ProcessState::Stage::Core, &ResetApplication};
}  // namespace
}  // namespace detail
}  // namespace engine

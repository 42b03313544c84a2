/*
 * Keeps the assembly list and the two folder paths as function-local statics, each built on its
 * first call and then handed out by mutable reference, so a caller's change is seen by later
 * callers.
 */
#include "launcher/Settings.h"

#include <filesystem>

#include "engine/core/Application.h"

namespace HotUpdate {
namespace {

// The shipped folder is the application's own read-only data.
std::string BuildFolder(const char* last) {
  // HotUpdateDlls as last gives the shipped folder followed by /ModuleRuntimeData/HotUpdateDlls.
  return (std::filesystem::path(engine::Application::ShippedFolder()) /
          (std::string(Settings::kRuntimeDataFolder) + "/" + last))
      .string();
}

}  // namespace

std::vector<std::string>& Settings::AOTMetadataAssemblyList() {
  static std::vector<std::string> list{"CoreLibrary.dll", "SystemLibrary.dll", "SystemCore.dll",
                                       "Wrenfel.Plugins.dll", "Engine.UI.dll"};
  return list;
}

std::string& Settings::AOTMetadataAssemblyPath() {
  static std::string path = BuildFolder("AOTMetadataAssembly");
  return path;
}

std::string& Settings::HotUpdateDllsPath() {
  static std::string path = BuildFolder("HotUpdateDlls");
  return path;
}

}  // namespace HotUpdate

#pragma once
// The build-time lists of the game-module set-up: the ahead-of-time assemblies whose metadata
// images ship for the game modules, and the build folders of those images and of the game
// modules. The running system reads none of them; the build tool chain does. Filled on first use.
#include <string>
#include <vector>

namespace HotUpdate {

class Settings {
 public:
  // The module runtime's folder below the application's data path.
  static constexpr const char* kRuntimeDataFolder = "ModuleRuntimeData";

  // The assemblies, in this order: the core class library, the base system library, the system
  // core library, the plug-in assembly (with the table data reader) and the engine's UI package.
  static std::vector<std::string>& AOTMetadataAssemblyList();
  // <application data path>/<runtime data folder>/AOTMetadataAssembly
  static std::string& AOTMetadataAssemblyPath();
  // <application data path>/<runtime data folder>/HotUpdateDlls
  static std::string& HotUpdateDllsPath();
};

}  // namespace HotUpdate

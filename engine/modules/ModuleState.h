#pragma once
// Internal to the code-module runtime: what it has loaded in this process.
#include <functional>
#include <map>
#include <string>

#include "engine/modules/MetadataImage.h"

namespace engine::modules::detail {

struct LoadedModule {
  std::string fullName;
  std::string assetName;
  std::string sha256;
  void* library = nullptr;
};

struct ModuleState {
  std::map<std::string, MetadataImage, std::less<>> images;  // by module name
  std::map<std::string, LoadedModule, std::less<>> modules;  // by full name
};

ModuleState& State();

}  // namespace engine::modules::detail

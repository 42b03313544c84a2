// The build lists of the game-module set-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/Settings.h"

namespace {

TEST(SettingsTest, ListsFiveAssembliesAndTwoFoldersUnderOneRuntimeFolder) {
  const auto& list = HotUpdate::Settings::AOTMetadataAssemblyList();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], "CoreLibrary.dll");
  EXPECT_EQ(list[3], "Wrenfel.Plugins.dll");

  const std::filesystem::path metadata = HotUpdate::Settings::AOTMetadataAssemblyPath();
  const std::filesystem::path modules = HotUpdate::Settings::HotUpdateDllsPath();
  // The last segments are the catalog labels the boot chain loads.
  EXPECT_EQ(metadata.filename(), "AOTMetadataAssembly");
  EXPECT_EQ(modules.filename(), "HotUpdateDlls");
  EXPECT_EQ(metadata.parent_path(), modules.parent_path());
  EXPECT_EQ(metadata.parent_path().filename(), HotUpdate::Settings::kRuntimeDataFolder);
  EXPECT_EQ(&HotUpdate::Settings::HotUpdateDllsPath(), &HotUpdate::Settings::HotUpdateDllsPath());
}

}  // namespace

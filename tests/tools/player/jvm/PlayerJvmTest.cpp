// The player started with the stand-ins' settings runs a JVM in its own process: the activity
// Java made from that settings file answers with its package name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/TestSupport.h"
#include "tests/tools/player/PlayerProcess.h"

namespace {

class PlayerJvmTest : public engine::testing::EngineTest {};

TEST_F(PlayerJvmTest, TheJavaLayerStartsWithTheSettingsBeforeTheScene) {
  std::filesystem::create_directories(DataFolder());
  const auto settings = DataFolder() / "standin.properties";
  std::ofstream(settings) << "app.packageName=org.wrenfel.playertest\napp.dataFolder="
                          << DataFolder().string() << "\n";
  auto run = playertest::RunPlayerCapturing(
      {"--java-settings", settings.string(), "--scene", "FennickSplash", "--screen", "720x1280", "--frames",
       "2", "--data", DataFolder().string()},
      DataFolder());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(
      run.out.find("the Java layer started with " + settings.string() + ", activity org.wrenfel.playertest"),
      std::string::npos)
      << run.out << run.err;
}

}  // namespace

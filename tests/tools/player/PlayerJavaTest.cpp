// The player's Java layer without a JVM: where it finds the jars, and the clear refusal when the
// JVM cannot be loaded or the settings file read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/TestSupport.h"
#include "engine/java/Jvm.h"
#include "tests/tools/player/PlayerProcess.h"
#include "tools/player/PlayerJava.h"

namespace {

namespace fs = std::filesystem;

class PlayerJavaTest : public engine::testing::EngineTest {
 protected:
  // Writes a readable settings file, creating the data folder first because the stream would not.
  fs::path Settings() {
    fs::create_directories(DataFolder());
    const fs::path file = DataFolder() / "standin.properties";
    std::ofstream(file) << "app.packageName=org.wrenfel.playertest\n";
    return file;
  }
};

TEST_F(PlayerJavaTest, JarsNextToThePlayerWinOverTheBuildsOnlyWhenBothAreThere) {
  const fs::path folder = DataFolder() / "installed";
  fs::create_directories(folder);
  std::ofstream(folder / "wrenfel-engine.jar") << "jar";
  // With just one of the two jars present, the folder is passed over altogether, so jars from two
  // places are not mixed.
  EXPECT_EQ(player::JavaClassPath(folder), engine::java::Jvm::DefaultClassPath());
  std::ofstream(folder / "wrenfel-standin.jar") << "jar";
  EXPECT_EQ(player::JavaClassPath(folder),
            (std::vector<std::string>{(folder / "wrenfel-engine.jar").string(),
                                      (folder / "wrenfel-standin.jar").string()}));
  // An empty folder path also falls back to the default class path.
  EXPECT_EQ(player::JavaClassPath({}), engine::java::Jvm::DefaultClassPath());
}

TEST_F(PlayerJavaTest, AnUnusableJvmOrSettingsFileEndsThePlayerWithTheReason) {
  const std::string settings = Settings().string();
  const std::string missing = (DataFolder() / "no-such-libjvm.so").string();
  // Each row spoils one thing. The first has readable settings but names a library that does not
  // exist; the second names an absent settings file and adds nothing to the environment.
  const struct {
    std::string settings;
    std::vector<std::string> env;
    const char* reason;
  } cases[] = {
      {settings, {"WRENFEL_JVM_LIBRARY=" + missing}, "the Java layer cannot start: no Java VM: cannot load"},
      {(DataFolder() / "absent.properties").string(),
       {},
       "the Java layer cannot start: cannot read the settings file"},
  };
  for (const auto& c : cases) {
    // The player runs as a process of its own, so its exit code and both outputs can be checked.
    // The limit of one frame keeps the run short should it start after all.
    auto run = playertest::RunPlayerCapturing({"--java-settings", c.settings, "--scene", "FennickSplash",
                                               "--frames", "1", "--data", DataFolder().string()},
                                              DataFolder(), c.env);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    // The reason is looked for in the error output, while the line about a successful start must
    // be missing from the standard output.
    EXPECT_EQ(run.out.find("the Java layer started"), std::string::npos) << run.out;
  }
}

}  // namespace

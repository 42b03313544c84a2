/*
 * Starts the JVM inside the player's process and returns the outcome as a text. StartJava checks
 * the settings file, takes the class path for the program folder, starts the JVM and then asks
 * Java for the activity's package name.
 */
#include "tools/player/PlayerJava.h"

#include <fstream>
#include <system_error>

#include "engine/java/JavaError.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Jvm.h"
#include "engine/java/Player.h"

namespace player {

namespace fs = std::filesystem;

// With only one jar present, both come from the build, so the two sets are not mixed.
std::vector<std::string> JavaClassPath(const fs::path& programFolder) {
  if (!programFolder.empty()) {
    std::error_code ec;
    const fs::path engineJar = programFolder / "wrenfel-engine.jar";
    const fs::path standInJar = programFolder / "wrenfel-standin.jar";
    if (fs::is_regular_file(engineJar, ec) && fs::is_regular_file(standInJar, ec))
      return {engineJar.string(), standInJar.string()};
  }
  return engine::java::Jvm::DefaultClassPath();
}

fs::path ProgramFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // A failed read gives an empty path, which JavaClassPath answers with the build's jars.
  return ec ? fs::path() : self.parent_path();
}

JavaStart StartJava(const std::string& settingsFile, const fs::path& programFolder) {
  const std::string prefix = "the Java layer cannot start: ";
  std::error_code ec;
  const fs::path settings = fs::absolute(settingsFile, ec);
  // Opening the file also tests the read permission, which the file type does not show.
  if (ec || !fs::is_regular_file(settings, ec) || !std::ifstream(settings))
    return {false, prefix + "cannot read the settings file " + settingsFile};
  engine::java::JvmOptions options;
  options.classPath = JavaClassPath(programFolder);
  options.options.push_back("-Dwrenfel.settings=" + settings.string());
  try {
    engine::java::Jvm::Start(options);
  } catch (const engine::java::JvmUnavailable& e) {
    return {false, prefix + e.what()};
  }
  std::string started = "the Java layer started with " + settings.string();
  // The activity is made from the settings: its package name shows they reached Java.
  try {
    // A Java exception here only changes the message: the JVM is running, so the result still
    // counts as started.
    started += ", activity " + engine::java::Player::CurrentActivity().Call<std::string>("getPackageName");
  } catch (const engine::java::JavaException& e) {
    started += std::string(", no activity (") + e.what() + ")";
  }
  return {true, started};
}

}  // namespace player

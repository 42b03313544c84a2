#pragma once
// The player's Java layer: the JVM started once, before the boot scene, with the project's jars
// and the stand-ins' settings file, so the Java side runs in the player's process as on a phone.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace player {

// The jars of the class path: wrenfel-engine.jar and wrenfel-standin.jar next to the player
// (an installed or moved player) when both are there, else those of the build.
std::vector<std::string> JavaClassPath(const std::filesystem::path& programFolder);

// Starts the JVM with the jars and settingsFile as the system property wrenfel.settings.
// Returns the line to print when it started, or the error "the Java layer cannot start: ...".
struct JavaStart {
  bool started = false;
  std::string message;
};
JavaStart StartJava(const std::string& settingsFile, const std::filesystem::path& programFolder);

// The folder of the running program, empty when it cannot be told.
std::filesystem::path ProgramFolder();

}  // namespace player

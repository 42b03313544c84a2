#pragma once
// Key-value preferences (whole numbers, floating-point numbers, texts), kept in memory and written
// to the data folder on Save. A key holds one value of one kind; setting another kind replaces
// it, and reading it as another kind gives the default.
//
// The file is "preferences.json" in the data folder, read on first use. Save writes a new file
// beside it and renames it into place, so a crash leaves either the old or the new file. A file
// that cannot be read as preferences is set aside under a new name with a warning on the console
// (nothing is lost) and the preferences start empty.
// Thread-safe.
#include <string>

namespace engine {

class Preferences {
 public:
  static constexpr const char* kFileName = "preferences.json";

  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  // Writes the preferences to the data folder. False (and an error on the console) when the file
  // could not be written; the values stay in memory.
  static bool Save();

  // Forgets the values in memory without saving; the next use reads the file again (used when
  // the data folder changes, and by tests).
  static void Unload();
};

}  // namespace engine

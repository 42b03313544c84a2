// Key-value preferences persisted in the data folder.
//
// File format (UTF-8 JSON): {"format": 1, "values": {"<key>": {"int": 3} | {"float": 0.5} |
// {"text": "en"}}}. Each value names its kind, so a whole-number float stays a float; floats that
// JSON cannot hold are written as the texts "NaN", "Infinity" and "-Infinity".
#include "engine/core/Preferences.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Files.h"
#include "engine/core/ProcessState.h"

namespace engine {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Value = std::variant<int, float, std::string>;

// The mutex guards both other members. loaded means a read was attempted, not that it succeeded.
struct Store {
  std::mutex mutex;
  bool loaded = false;
  std::map<std::string, Value> values;
};
// Built on the first call, so static initialisers in other translation units can reach it.
Store& S() {
  static Store store;
  return store;
}

// JSON has no literal for NaN or the infinities, so they become texts. The other values widen to
// double, which holds each float exactly, so the cast back on loading gives the same float.
json FloatToJson(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return static_cast<double>(value);
}

// Reverses FloatToJson. Whole JSON numbers are accepted too, so {"float": 3} reads as 3.0f. On
// false, out is left untouched.
bool FloatFromJson(const json& j, float& out) {
  if (j.is_number()) {
    out = static_cast<float>(j.get<double>());
    return true;
  }
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s == "NaN")
      out = std::numeric_limits<float>::quiet_NaN();
    else if (s == "Infinity")
      out = std::numeric_limits<float>::infinity();
    else if (s == "-Infinity")
      out = -std::numeric_limits<float>::infinity();
    else
      return false;
    return true;
  }
  return false;
}

// Reads one entry; false when it is not one of the three kinds.
bool ReadEntry(const json& entry, Value& out) {
  // Exactly one kind per entry: {"int": 1, "float": 2} is refused instead of picking one.
  if (!entry.is_object() || entry.size() != 1) return false;
  auto it = entry.begin();
  const std::string& kind = it.key();
  const json& value = it.value();
  if (kind == "int" && value.is_number_integer()) {
    // Read as 64 bits first so the range check runs before narrowing: 3000000000 exceeds
    // 2147483647 and is refused, not wrapped.
    auto n = value.get<std::int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(n);
    return true;
  }
  // The value's type is not tested here because FloatFromJson accepts both numbers and its three
  // special texts.
  if (kind == "float") {
    float f;
    if (!FloatFromJson(value, f)) return false;
    out = f;
    return true;
  }
  if (kind == "text" && value.is_string()) {
    out = value.get<std::string>();
    return true;
  }
  return false;
}

// UTC time in 16 characters, without colons, so it can be part of a file name. It only resolves
// seconds, which is why SetAside also needs a counter.
std::string Stamp() {
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Moves an unreadable file out of the way under a name that no earlier one took.
void SetAside(const fs::path& file, const std::string& why) {
  fs::path aside;
  // The first try has no number; if that name exists, "-1", "-2" and so on are added.
  for (int n = 0;; ++n) {
    aside = file;
    aside += ".unreadable-" + Stamp() + (n ? "-" + std::to_string(n) : "");
    std::error_code ec;
    // When the check itself fails, exists returns false, so the loop ends and the rename below
    // reports any problem.
    if (!fs::exists(aside, ec)) break;
  }
  std::error_code ec;
  // The error code keeps a failed rename from throwing: the caller goes on, and only the warning
  // differs.
  fs::rename(file, aside, ec);
  if (ec)
    Console::Warning("Preferences file " + file.string() + " is unreadable (" + why +
                     ") and could not be set aside (" + ec.message() + "); starting without its values");
  else
    Console::Warning("Preferences file " + file.string() + " is unreadable (" + why + "); set aside as " +
                     aside.string() + ", starting without its values");
}

// The caller must hold s.mutex; the function does not lock, since its callers already have.
void LoadLocked(Store& s) {
  if (s.loaded) return;
  // Set before reading, so a missing or broken file is tried once and not on every access. Only
  // Unload clears it.
  s.loaded = true;
  s.values.clear();
  fs::path file = fs::path(Application::DataFolder()) / Preferences::kFileName;
  std::error_code ec;
  // No file is the normal first run: start empty, without a warning.
  if (!fs::exists(file, ec)) return;
  std::string text;
  try {
    text = ReadFileText(file);
  } catch (const fs::filesystem_error&) {
    SetAside(file, "it cannot be opened");
    return;
  }
  // With exceptions off, bad input yields a discarded value, tested on the next line.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return SetAside(file, "not JSON");
  if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object())
    return SetAside(file, "no \"values\" object");
  // One bad entry does not stop the loop, so the file is set aside once, after the good entries
  // are in.
  bool bad = false;
  for (const auto& [key, entry] : doc["values"].items()) {
    Value value;
    if (ReadEntry(entry, value))
      s.values[key] = std::move(value);
    else
      bad = true;
  }
  // The values that could be read stay in use; the file keeps the others for whoever looks.
  if (bad) SetAside(file, "some values are not whole numbers, floats or texts");
}

// T must be one of the three kinds in Value. The result is a copy, so it stays valid after the
// lock is released.
template <class T>
T Get(const std::string& key, T fallback) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  LoadLocked(s);
  auto it = s.values.find(key);
  if (it == s.values.end()) return fallback;
  // Matches the exact kind with no conversion: a stored int 3 read through GetFloat gives the
  // fallback.
  if (const T* value = std::get_if<T>(&it->second)) return *value;
  return fallback;
}

// Changes memory only; the file follows on Save.
template <class T>
void Set(const std::string& key, T value) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  // Loading must come before the write: a later first load would clear the map and lose the new
  // value.
  LoadLocked(s);
  s.values[key] = std::move(value);
}

}  // namespace

void Preferences::SetInt(const std::string& key, int value) { Set(key, value); }
int Preferences::GetInt(const std::string& key, int defaultValue) { return Get(key, defaultValue); }
void Preferences::SetFloat(const std::string& key, float value) { Set(key, value); }
float Preferences::GetFloat(const std::string& key, float defaultValue) { return Get(key, defaultValue); }
void Preferences::SetString(const std::string& key, const std::string& value) { Set(key, value); }
std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) {
  return Get(key, defaultValue);
}

// Ignores the kind, so this can be true while a getter of another kind still returns its default.
bool Preferences::HasKey(const std::string& key) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  LoadLocked(s);
  return s.values.count(key) != 0;
}

// Deleting an absent key does nothing. The file keeps the entry until Save.
void Preferences::DeleteKey(const std::string& key) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  LoadLocked(s);
  s.values.erase(key);
}

void Preferences::DeleteAll() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  // Needed although the values are dropped at once: without it the next access would load the file
  // and bring them back.
  LoadLocked(s);
  s.values.clear();
}

bool Preferences::Save() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  // Saving before any other use must read the file first, or it would be overwritten with an empty
  // set.
  LoadLocked(s);
  // Starts as an object so that an empty store is written as {} and not null, which LoadLocked
  // would refuse.
  json values = json::object();
  for (const auto& [key, value] : s.values) {
    if (const int* i = std::get_if<int>(&value))
      values[key] = {{"int", *i}};
    else if (const float* f = std::get_if<float>(&value))
      values[key] = {{"float", FloatToJson(*f)}};
    else
      values[key] = {{"text", std::get<std::string>(value)}};
  }
  json doc = {{"format", 1}, {"values", values}};
  // Invalid UTF-8 in a key or text is written as the replacement character; the default handler
  // would throw.
  std::string data = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";

  fs::path folder = Application::DataFolder();
  fs::path file = folder / kFileName;
  // Returns false so that each failure below can report and leave in one statement.
  auto fail = [&](const std::string& why) {
    Console::Error("Preferences could not be saved to " + file.string() + ": " + why);
    return false;
  };
  std::error_code ec;
  // An existing folder is not an error here.
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  try {
    // Still under the lock, so two threads saving at once write one after the other.
    WriteFileAtomic(file, data);
  } catch (const fs::filesystem_error& e) {
    return fail(e.code().message());
  }
  return true;
}

// Clearing loaded is what makes the next access read the file again. Unsaved changes are dropped.
void Preferences::Unload() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  s.loaded = false;
  s.values.clear();
}

namespace {
// Makes ProcessState resets call Unload, so values set in memory do not carry over.
const ProcessState::Holder holder{"engine::Preferences", ProcessState::Stage::Core, &Preferences::Unload};
}  // namespace

}  // namespace engine

/*
 * Serves file reads from packages held deciphered in memory. A path is hashed with the salt; the
 * first character of the hash picks the package and the rest names the entry in it. A read goes
 * through ReadAllBytes to FindZipFile, which opens and caches the archive on a miss, and the text
 * and line readers decode the bytes that come back. The folder and the open archives sit in one
 * process-wide state, which State() prepares before a lookup, so public calls start there.
 */
#include "Package/PackageLoader.h"

#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "Log/Log.h"
#include "Package/PackageArchive.h"
#include "Package/PackageConfig.h"
#include "Package/PackageFile.h"
#include "Package/PackageUpdaterCommit.h"
#include "engine/core/Application.h"
#include "engine/core/ProcessState.h"

namespace Wrenfel::Package {

std::optional<::Wrenfel::Package::PackageManifest> PackageLoader::PackageManifest;

namespace {

struct LoaderState {
  bool started = false;
  std::filesystem::path packageRoot;
  // Owns the open archives by package file name; std::less<> lets a string_view be looked up
  // without building a string.
  std::map<std::string, std::unique_ptr<PackageArchive>, std::less<>> zipFileDict;
};

// The bare state, without choosing a folder or recovering a commit.
LoaderState& RawState() {
  static LoaderState state;
  return state;
}

// The loader's first use fixes its package folder for the rest of the process.
LoaderState& State() {
  LoaderState& state = RawState();
  if (!state.started) {
    // Raised before the work below, so the block runs once even if something in it throws;
    // ResetForTests lowers it again.
    state.started = true;
    const std::string base = PackageConfig::EnablePackageMode ? engine::Application::DataFolder()
                                                              : engine::Application::ShippedFolder();
    state.packageRoot = std::filesystem::path(base) / PackageConfig::PackagePath;
    // An update that died in its commit is finished before the first read.
    if (PackageConfig::EnablePackageMode) PackageUpdaterCommit::Recover(base);
  }
  return state;
}

bool SaltMissing(std::string_view operation, std::string_view path) {
  if (!PackageConfig::HashSalt.empty()) return false;
  Log::Error("PackageLoader " + std::string(operation) + " " + std::string(path) +
             " failed: no hash salt is set");
  return true;
}

PackageArchive* FindZipFile(char digit) {
  LoaderState& state = State();
  const std::string name = PackageConfig::HashPath(std::string_view(&digit, 1), false);
  // A cached archive is returned before the pending commit or the disk is looked at, so an open
  // package keeps its old content until a Reset drops it.
  if (auto it = state.zipFileDict.find(name); it != state.zipFileDict.end()) return it->second.get();

  // A package that the update's commit is replacing or removing right now is read from the set
  // that commit leaves, under its manifest: wait for the commit's file work and put it in force.
  // Rare: a read of such a package while the commit's job runs (see PackageUpdaterCommit.h).
  if (PackageCommitJob::PendingTouches(name)) PackageCommitJob::FinishPending(true);

  const std::filesystem::path file = state.packageRoot / name;
  std::error_code error;
  // A failing check counts as a missing file instead of throwing. Nothing is cached for it, so a
  // package that arrives later is found by the next read.
  if (!std::filesystem::exists(file, error)) {
    Log::Error("PackageLoader find " + name + " failed");
    return nullptr;
  }

  // Taken after the wait above, because finishing a commit can put another manifest in force.
  const auto& manifest = PackageLoader::PackageManifest;
  const std::string key = PackageConfig::PackagePassword(name);
  PackageBytes bytes = ReadPackageFile(
      file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()), key.size()),
      manifest.has_value());
  if (manifest) {
    const std::string* listed = manifest->FindHash(name);
    if (!listed || *listed != bytes.md5) Log::Error("PackageLoader verify " + name + " failed");
  }

  // Cached last, so an archive that fails to open leaves no entry behind. The plain pointer stays
  // valid when the unique_ptr moves into the map, but only until a Reset erases that entry.
  auto archive = std::make_unique<PackageArchive>(name, std::move(bytes.bytes), bytes.size);
  PackageArchive* result = archive.get();
  state.zipFileDict.emplace(name, std::move(archive));
  return result;
}

}  // namespace

std::string PackageLoader::ResolvePackage(std::string_view path) {
  State();
  if (SaltMissing("resolve", path)) return {};
  const std::string hashed = PackageConfig::HashPath(path, true);
  return PackageConfig::HashPath(std::string_view(hashed).substr(0, 1), false);
}

std::optional<std::vector<uint8_t>> PackageLoader::ReadAllBytes(std::string_view path) {
  State();
  if (SaltMissing("read", path)) return std::nullopt;
  const std::string hashed = PackageConfig::HashPath(path, true);
  PackageArchive* archive = FindZipFile(hashed[0]);
  if (!archive) return std::nullopt;
  // Skips the package digit and the character after it: of the 42 characters of the hash, the last
  // 40 name the entry.
  return archive->Read(std::string_view(hashed).substr(2));
}

std::optional<std::string> PackageLoader::ReadAllText(std::string_view path) {
  return ReadAllText(path, TextEncoding::UTF8);
}

std::optional<std::string> PackageLoader::ReadAllText(std::string_view path, TextEncoding encoding) {
  auto bytes = ReadAllBytes(path);
  if (!bytes) return std::nullopt;
  return DecodeText(*bytes, encoding);
}

std::optional<std::vector<std::string>> PackageLoader::ReadAllLines(std::string_view path) {
  auto bytes = ReadAllBytes(path);
  if (!bytes) return std::nullopt;
  std::span<const uint8_t> text(*bytes);
  // The size test comes first, so a file shorter than three bytes is never indexed past its end.
  // EF BB BF 61 becomes the single line "a".
  if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) text = text.subspan(3);
  return SplitLines(DecodeText(text, TextEncoding::UTF8));
}

void PackageLoader::Reset() { State().zipFileDict.clear(); }

void PackageLoader::Reset(std::string_view packageFileName) {
  LoaderState& state = State();
  // Found first and erased by iterator, since erasing by key would need a std::string.
  if (auto it = state.zipFileDict.find(packageFileName); it != state.zipFileDict.end())
    state.zipFileDict.erase(it);
}

void PackageLoader::ResetForTests() {
  PackageManifest.reset();
  // State() would choose a folder and run the recovery just to have them undone here.
  LoaderState& state = RawState();
  state.zipFileDict.clear();
  state.started = false;
  state.packageRoot.clear();
}

namespace {
const engine::ProcessState::Holder holder{"Wrenfel::Package::PackageLoader",
                                          engine::ProcessState::Stage::System, &PackageLoader::ResetForTests};
}  // namespace

}  // namespace Wrenfel::Package

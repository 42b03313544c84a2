#include "Package/PackageExtractor.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Log/Format.h"
#include "Log/Log.h"
#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "Package/PackageManifest.h"
#include "Package/PackageNotify.h"
#include "Package/PackageTips.h"
#include "Package/PackageUpdaterCommit.h"
#include "Utility/Util.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/http/HttpAwait.h"
#include "engine/http/HttpRequest.h"

namespace Wrenfel::Package {

namespace fs = std::filesystem;

namespace {

// A copy is written under this suffix and renamed over its target once it is whole.
constexpr const char* kPartSuffix = ".extract";

// A shipped file as the HTTP client reads it: Android hands out addresses already; a plain path
// becomes a file:// address, with everything but unreserved characters and "/" escaped.
std::string ShippedFileUrl(const std::string& file) {
  if (file.find("://") != std::string::npos) return file;
  static const char* kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : fs::absolute(file).generic_string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

PackageManifest ReadManifest(const fs::path& file) {
  return PackageManifest::Parse(engine::ReadFileText(file));
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw fs::filesystem_error("cannot write", file, std::make_error_code(std::errc::io_error));
}

void ShowTips(const char* key, bool isError) {
  std::optional<std::string> tips;
  PackageTips::TryGet(key, tips);
  PackageNotify::ChangeTips(tips, isError);
}

void StepProgress(size_t count) {
  PackageNotify::SetProgress(PackageNotify::Progress() + (1.0f / static_cast<float>(count)) * 0.8f);
}

}  // namespace

engine::Task<> PackageExtractor::ExtractPackage() {
  const fs::path data = engine::Application::DataFolder();
  const fs::path lock = data / PackageConfig::PackageLock;
  const fs::path manifestFile = data / PackageConfig::PackageManifest;
  const std::string appVersion = engine::Application::Version();

  PackageUpdaterCommit::Recover(data);
  std::error_code error;
  if (!fs::exists(lock, error) && fs::exists(manifestFile, error)) {
    // A local manifest that cannot be read is no reason to stop: the full extraction below
    // writes a good one.
    try {
      PackageManifest local = ReadManifest(manifestFile);
      if (Util::VersionCompare(local.AppVersion, appVersion) == 0) {
        Log::Info("AppVersion " + local.AppVersion + " match, skip extract package");
        PackageLoader::PackageManifest = std::move(local);
        PackageNotify::SetProgress(1.0f);
        co_return;
      }
    } catch (const std::exception& e) {
      Log::Error("ExtractPackage: local " + std::string(PackageConfig::PackageManifest) + " is unusable (" +
                 e.what() + "), extracting it again");
    }
  }

  try {
    fs::create_directories(data);
    WriteText(lock, appVersion);
    fs::remove_all(data / PackageConfig::PackagePath);
    // The manifest of the set being replaced goes too: a shipped manifest that cannot be copied
    // (on Android a failed copy is only reported) must not leave it to be read as the new one.
    fs::remove(manifestFile);
  } catch (const std::exception& e) {
    Log::Error(std::string("ExtractPackage failed: ") + e.what());
    co_return;
  }
  ShowTips("ExtractPackage", false);
  PackageNotify::SetProgress(0.2f);

  if (!co_await ExtractFileChecked(std::string(PackageConfig::PackageManifest))) {
    Log::Error("ExtractPackage failed: no " + std::string(PackageConfig::PackageManifest) + " was extracted");
    co_return;
  }
  PackageManifest shipped;
  try {
    shipped = ReadManifest(manifestFile);
  } catch (const std::exception& e) {
    Log::Error(std::string("ExtractPackage failed: ") + e.what());
    co_return;
  }
  PackageLoader::PackageManifest = shipped;

  const size_t count = shipped.PackageHash.size();
  for (const auto& [name, hash] : shipped.PackageHash) {
    if (!PackageManifest::IsPackageFileName(name)) {
      Log::Error("ExtractPackage: refused the package name \"" + name + "\" of " +
                 std::string(PackageConfig::PackageManifest) + ": not 40 lower-case hex digits");
    } else if (!co_await ExtractFileChecked(std::string(PackageConfig::PackagePath) + "/" + name)) {
      Log::Error("ExtractPackage failed: package " + name + " was not extracted");
      co_return;
    }
    StepProgress(count);
  }

  fs::remove(lock, error);
  if (error) {
    Log::Error("ExtractPackage failed: cannot delete " + lock.string() + ": " + error.message());
    co_return;
  }
  PackageNotify::SetProgress(1.0f);
}

engine::Task<> PackageExtractor::ExtractFile(std::string filePath) {
  co_await ExtractFileChecked(std::move(filePath));
}

engine::Task<bool> PackageExtractor::ExtractFileChecked(std::string filePath) {
  Log::Info("Extract " + filePath);
  co_return co_await CopyFile((fs::path(engine::Application::ShippedFolder()) / filePath).string(),
                              (fs::path(engine::Application::DataFolder()) / filePath).string());
}

engine::Task<bool> PackageExtractor::CopyFile(std::string srcFile, std::string destFile) {
  const fs::path dest(destFile);
  const fs::path part = dest.string() + kPartSuffix;
  std::error_code error;
  if (dest.has_parent_path()) fs::create_directories(dest.parent_path(), error);
  if (!error && engine::Application::GetPlatform() == engine::Platform::Android) {
    // On Android the shipped files sit inside the app's archive, which only the HTTP client reads.
    auto request = engine::HttpRequest::Get(ShippedFileUrl(srcFile));
    request->SetTimeout(0);
    request->SetOutputFile(part);
    co_await *request;
    const engine::HttpResponse& response = request->Response();
    if (!response.succeeded) {
      std::optional<std::string> tips;
      if (PackageTips::TryGet("CopyFileFail", tips) && tips) tips = Format(*tips, srcFile, response.error);
      PackageNotify::ChangeTips(tips, true);
      // Not retried, and the extraction goes on without the file: a missing package is fetched
      // by the next update, and a missing manifest ends the extraction when it is read.
      co_return true;
    }
  } else if (!error) {
    fs::copy_file(srcFile, part, fs::copy_options::overwrite_existing, error);
  }
  if (!error) fs::rename(part, dest, error);
  if (error) {
    std::error_code ignored;
    fs::remove(part, ignored);
    Log::Error("Copy " + srcFile + " to " + destFile + " failed: " + error.message());
    co_return false;
  }
  co_await engine::EndOfFrame();
  co_return true;
}

}  // namespace Wrenfel::Package

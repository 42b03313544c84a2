// The app start of the kill test, as a process of its own: the extraction of the shipped package
// set, the locale, then the update against the given base address. Exit code 0 when the update
// reported true, 1 for false, 2 when it did not call back in time.
//
//   wrenfel-package-update-child DATA SHIPPED BASE SALT APP_VERSION [KILL_AT [DELAY_US]]
//   wrenfel-package-update-child DATA SHIPPED BASE SALT APP_VERSION extract
//
// With KILL_AT = n the process kills itself (SIGKILL, so nothing is cleaned up) just before the
// n-th step of the update's file operations (each rename, link and removal, and the first write
// of each file); with KILL_AT = 0 it prints the number of steps; -1 kills nothing. With DELAY_US
// every step of the commit waits that long, and "commit" is printed at its first step, so that
// the test can kill the process at a moment of its choice inside the commit. "extract" runs only
// the extraction, as a start does before its first read, and exits with 0.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "Locale/Localization.h"
#include "Package/PackageConfig.h"
#include "Package/PackageExtractor.h"
#include "Package/PackageUpdater.h"
#include "Package/PackageUpdaterFiles.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"

namespace {

using namespace Wrenfel;
using namespace Wrenfel::Package;

struct Boot : engine::Component {};

engine::Task<> Start(std::optional<bool>* result) {
  co_await PackageExtractor::ExtractPackage();
  Locale::Localization::SetLocaleCode("en");
  co_await PackageUpdater::UpdatePackage([result](bool ok) { *result = ok; });
}

engine::Task<> ExtractOnly(std::optional<bool>* result) {
  co_await PackageExtractor::ExtractPackage();
  *result = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s DATA SHIPPED BASE SALT APP_VERSION [KILL_AT]\n", argv[0]);
    return 3;
  }
  engine::Application::SetDataFolder(argv[1]);
  engine::Application::SetShippedFolder(argv[2]);
  engine::Application::SetVersion(argv[5]);
  PackageConfig::EnablePackageMode = true;
  PackageConfig::UpdateUrl = {argv[3]};
  PackageConfig::HashSalt = argv[4];
  PackageConfig::DownloadRetryCount = 3;

  const bool extractOnly = argc > 6 && std::string(argv[6]) == "extract";
  long killAt = argc > 6 && !extractOnly ? std::strtol(argv[6], nullptr, 10) : -1;
  const long delayUs = argc > 7 ? std::strtol(argv[7], nullptr, 10) : 0;
  long steps = 0;
  bool inCommit = false;
  std::set<std::filesystem::path> written;
  Package::detail::SetUpdaterFileFault(
      [&](Package::detail::UpdaterFileOp op, const std::filesystem::path& file) {
        if (op == Package::detail::UpdaterFileOp::Write && !written.insert(file).second)
          return std::error_code();
        if (++steps == killAt) ::raise(SIGKILL);
        // The downloads only write ".tmp" files; every other step belongs to the commit.
        if (delayUs > 0 && !inCommit &&
            (op != Package::detail::UpdaterFileOp::Write || file.extension() != ".tmp")) {
          inCommit = true;
          std::printf("commit\n");
          std::fflush(stdout);
        }
        if (inCommit && delayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        return std::error_code();
      });

  std::optional<bool> result;
  if (extractOnly) {
    engine::Object::Create("Boot")->AddComponent<Boot>()->StartTask(ExtractOnly(&result));
  } else {
    engine::Object::Create("Boot")->AddComponent<Boot>()->StartTask(Start(&result));
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!result && std::chrono::steady_clock::now() < end) {
    engine::Engine::Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (killAt == 0) std::printf("steps=%ld\n", steps);
  if (!result) return 2;
  return *result ? 0 : 1;
}

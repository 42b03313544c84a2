// wrenfel-pack: builds the shipped package layout from a folder of logical data files.
//
//   wrenfel-pack --input demo/content --output build/shipped --app-version 1.0.0 --version 1.0.0.1
//                [--salt-prefix <9 characters>]
//
// The salt prefix defaults to this build's own setting, so the app built beside the tool reads
// what it writes. Exit status 0 on success, 1 when the input cannot be packed, 2 for a bad
// command line.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "Package/PackageBuildSettings.h"
#include "tools/cli/CommandLine.h"
#include "tools/pack/PackWriter.h"

int main(int argc, char** argv) {
  std::string input, output;
  Wrenfel::Pack::PackOptions options;
  options.saltPrefix = std::string(Wrenfel::Package::BuildSettings::kSaltPrefix);
  auto app = toolcli::MakeApp("wrenfel-pack",
                              "Builds the shipped package layout from a folder of logical data files.");
  app->add_option("--input", input, "folder of logical data files")->type_name("FOLDER")->required();
  app->add_option("--output", output, "where the package layout is written")->type_name("FOLDER")->required();
  app->add_option("--app-version", options.appVersion, "app version the package set belongs to (x.y[.z[.w]])")
      ->type_name("VERSION")
      ->required();
  app->add_option("--version", options.version, "package version (x.y[.z[.w]])")
      ->type_name("VERSION")
      ->required();
  app->add_option("--salt-prefix", options.saltPrefix,
                  "salt prefix of the package names (default: this build's)")
      ->type_name("9 CHARACTERS");
  if (auto status = toolcli::Parse(*app, argc, argv)) return *status;

  // Progress at most twice a second: short inputs finish without a progress line.
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  auto progress = [&](size_t done, size_t total, std::string_view what) {
    const auto now = Clock::now();
    if (now - last < std::chrono::milliseconds(500)) return;
    last = now;
    if (done == 0)
      std::fprintf(stderr, "wrenfel-pack: %zu files, %.*s\n", total, static_cast<int>(what.size()),
                   what.data());
    else
      std::fprintf(stderr, "wrenfel-pack: %zu/%zu files, %.*s\n", done, total, static_cast<int>(what.size()),
                   what.data());
  };

  try {
    const auto summary = Wrenfel::Pack::PackFolder(input, options, output, progress);
    std::printf("wrenfel-pack: %zu files in %zu packages, version %s for app %s, written to %s\n",
                summary.fileCount, summary.manifest.PackageHash.size(), options.version.c_str(),
                options.appVersion.c_str(), output.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wrenfel-pack: %s\n", e.what());
    return 1;
  }
}

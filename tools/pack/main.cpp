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
#include <cstring>
#include <string>
#include <string_view>

#include "Package/PackageBuildSettings.h"
#include "tools/pack/PackWriter.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: wrenfel-pack --input <folder> --output <folder> --app-version <x.y[.z[.w]]>\n"
               "                    --version <x.y[.z[.w]]> [--salt-prefix <9 ASCII characters>]\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  Wrenfel::Pack::PackOptions options;
  options.saltPrefix = std::string(Wrenfel::Package::BuildSettings::kSaltPrefix);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "wrenfel-pack: %s needs a value\n", argv[i]);
      Usage();
      return 2;
    }
    const char* value = argv[++i];
    if (arg == "--input") {
      input = value;
    } else if (arg == "--output") {
      output = value;
    } else if (arg == "--app-version") {
      options.appVersion = value;
    } else if (arg == "--version") {
      options.version = value;
    } else if (arg == "--salt-prefix") {
      options.saltPrefix = value;
    } else {
      std::fprintf(stderr, "wrenfel-pack: unknown option %s\n", argv[i - 1]);
      Usage();
      return 2;
    }
  }
  if (input.empty() || output.empty() || options.appVersion.empty() || options.version.empty()) {
    std::fprintf(stderr, "wrenfel-pack: --input, --output, --app-version and --version are required\n");
    Usage();
    return 2;
  }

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

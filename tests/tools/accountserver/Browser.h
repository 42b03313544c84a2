#pragma once
// Pages opened in headless Chromium from Debian, each in a fresh profile folder.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace accounttest {

inline bool HaveBrowser() { return std::system("command -v chromium > /dev/null") == 0; }

// The DOM Chromium built from the page at url (the service's certificate is not checked).
inline std::string DumpDom(const std::string& url, const std::filesystem::path& profile) {
  std::filesystem::create_directories(profile);
  std::string command =
      "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
      "--disable-component-update --disable-sync --ignore-certificate-errors ";
  if (geteuid() == 0) command += "--no-sandbox ";
  command += "--user-data-dir='" + profile.string() + "' --dump-dom '" + url + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string dom;
  std::array<char, 4096> buffer;
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) dom += buffer.data();
  return dom;
}

}  // namespace accounttest

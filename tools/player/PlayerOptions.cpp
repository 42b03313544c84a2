#include "tools/player/PlayerOptions.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

#include "engine/core/Application.h"
#include "engine/core/Language.h"
#include "engine/core/Screen.h"

namespace player {
namespace {

template <class T>
bool ParseNumber(const std::string& text, T& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

bool ParsePlatform(const std::string& text, engine::Platform& out) {
  for (auto p : {engine::Platform::Linux, engine::Platform::Windows, engine::Platform::MacOS,
                 engine::Platform::Android, engine::Platform::IPhone})
    if (text == engine::PlatformName(p)) {
      out = p;
      return true;
    }
  return false;
}

// "http(s)://host[:port]" with nothing after it: the catalog and the package server paths are
// put behind it.
bool IsServerRoot(const std::string& text) {
  for (const char* scheme : {"https://", "http://"}) {
    if (text.rfind(scheme, 0) != 0) continue;
    const std::string host = text.substr(std::string(scheme).size());
    return !host.empty() && host.find_first_of("/?#\\ ") == std::string::npos;
  }
  return false;
}

struct Option {
  const char* value;  // what the value is, for the usage text; nullptr for a flag without one
  const char* help;
  std::function<bool(const std::string&, PlayerOptions&)> apply;
};

const std::map<std::string, Option>& Options() {
  using engine::Application;
  static const std::map<std::string, Option> options = {
      {"--data",
       {"DIR", "writable data folder (preferences, downloads)",
        [](const std::string& v, PlayerOptions&) {
          Application::SetDataFolder(v);
          return !v.empty();
        }}},
      {"--shipped",
       {"DIR", "read-only folder of the files shipped with the app",
        [](const std::string& v, PlayerOptions&) {
          Application::SetShippedFolder(v);
          return !v.empty();
        }}},
      {"--resources",
       {"DIR", "folder of templates and settings assets",
        [](const std::string& v, PlayerOptions&) {
          Application::SetResourcesFolder(v);
          return !v.empty();
        }}},
      {"--language",
       {"NAME|N", "system language, by name (English) or engine number (10) (default: from LANG)",
        [](const std::string& v, PlayerOptions& o) {
          engine::Language language;
          if (!engine::ParseLanguage(v.c_str(), language)) return false;
          Application::SetSystemLanguage(language);
          o.languageGiven = true;
          return true;
        }}},
      {"--content-server",
       {"URL", "content server root, e.g. https://127.0.0.1:8443 (default: the build's)",
        [](const std::string& v, PlayerOptions& o) {
          o.contentServer = v;
          return IsServerRoot(v);
        }}},
      {"--ca-bundle",
       {"FILE", "PEM certificates HTTPS trusts instead of the system's",
        [](const std::string& v, PlayerOptions& o) {
          o.caBundle = v;
          return !v.empty();
        }}},
      {"--catalog-key",
       {"FILE", "public key the content catalog must be signed with (default: RESOURCES/catalog-key.pem)",
        [](const std::string& v, PlayerOptions& o) {
          o.catalogKey = v;
          return !v.empty();
        }}},
      {"--yes",
       {nullptr, "confirm downloads without asking (needed when standard input is no terminal)",
        [](const std::string&, PlayerOptions& o) {
          o.yes = true;
          return true;
        }}},
      {"--frames",
       {"N", "stop after N frames even without a quit request (0: no limit)",
        [](const std::string& v, PlayerOptions& o) { return ParseNumber(v, o.run.frameLimit); }}},
      {"--rate",
       {"FPS", "frames per second (0: uncapped)",
        [](const std::string& v, PlayerOptions& o) {
          return ParseNumber(v, o.run.frameRate) && o.run.frameRate >= 0;
        }}},
      {"--app-version",
       {"TEXT", "application version",
        [](const std::string& v, PlayerOptions&) {
          Application::SetVersion(v);
          return true;
        }}},
      {"--product-name",
       {"TEXT", "product name",
        [](const std::string& v, PlayerOptions&) {
          Application::SetProductName(v);
          return true;
        }}},
      {"--device-id",
       {"TEXT", "device identifier",
        [](const std::string& v, PlayerOptions&) {
          Application::SetDeviceId(v);
          return true;
        }}},
      {"--platform",
       {"NAME", "Linux, Windows, MacOS, Android or IPhone",
        [](const std::string& v, PlayerOptions&) {
          engine::Platform platform;
          if (!ParsePlatform(v, platform)) return false;
          Application::SetPlatform(platform);
          return true;
        }}},
      {"--editor",
       {"0|1", "run as inside the editor",
        [](const std::string& v, PlayerOptions&) {
          if (v != "0" && v != "1") return false;
          Application::SetEditor(v == "1");
          return true;
        }}},
      {"--screen",
       {"WxH", "screen size in pixels",
        [](const std::string& v, PlayerOptions&) {
          auto x = v.find('x');
          int w = 0, h = 0;
          if (x == std::string::npos || !ParseNumber(v.substr(0, x), w) || !ParseNumber(v.substr(x + 1), h) ||
              w <= 0 || h <= 0)
            return false;
          engine::Screen::SetSize(w, h);
          return true;
        }}},
      {"--dpi",
       {"N", "screen density",
        [](const std::string& v, PlayerOptions&) {
          float dpi = 0;
          if (!ParseNumber(v, dpi) || dpi <= 0) return false;
          engine::Screen::SetDpi(dpi);
          return true;
        }}},
      {"--orientation",
       {"N",
        "screen orientation: 0 unknown, 1 portrait, 2 upside down, 3 landscape left, 4 landscape right, 5 "
        "auto",
        [](const std::string& v, PlayerOptions&) {
          int o = 0;
          if (!ParseNumber(v, o) || o < 0 || o > 5) return false;
          engine::Screen::SetOrientation(static_cast<engine::Orientation>(o));
          return true;
        }}},
  };
  return options;
}

}  // namespace

std::optional<std::string> ParseAndApply(const std::vector<std::string>& args, PlayerOptions& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    std::string name = arg, value;
    bool inlineValue = false;
    if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    auto option = Options().find(name);
    if (option == Options().end()) return "unknown option " + arg;
    if (option->second.value == nullptr) {
      if (inlineValue) return name + " takes no value";
      option->second.apply({}, out);
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) return name + " needs a value (" + option->second.value + ")";
      value = args[++i];
    }
    if (!option->second.apply(value, out)) return "bad value for " + name + ": \"" + value + "\"";
  }
  return std::nullopt;
}

std::string Usage() {
  std::string text =
      "usage: wrenfel-player [options]\n\nRuns the game headless: loads the boot scene and "
      "steps frames until the app quits; exits with its exit code.\n\n";
  for (const auto& [name, option] : Options()) {
    std::string left = "  " + name + (option.value ? std::string(" ") + option.value : std::string());
    left.resize(std::max<std::size_t>(left.size() + 1, 27), ' ');
    text += left + option.help + "\n";
  }
  text += "  --help                   this text\n";
  return text;
}

}  // namespace player

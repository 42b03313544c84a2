/*
 * Turns the command line into settings: some are kept in PlayerOptions, others go straight to the
 * engine's Application and Screen. The table in Options() drives the parsing, the usage text and
 * the error messages, and MakeApp makes one CLI11 option of each row. The rows take effect during
 * the parse, so when ParseAndApply returns an error, the options before the bad one have already
 * been applied. The one rule that spans two options is checked after the parse.
 */
#include "tools/player/PlayerOptions.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

#include "devtools/TestScenes.h"
#include "engine/core/Application.h"
#include "engine/core/Language.h"
#include "engine/core/Screen.h"
#include "tools/cli/CommandLine.h"

namespace player {
namespace {

// The whole text must be a number: "12" gives 12, while "12x", " 12", "+12" and the empty text are
// refused, as is a value too large for T. After a refusal out may still have changed, since "12x"
// stores 12 before the leftover "x" is noticed.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

// The match is exact, including case, and out is left alone when nothing matches. A platform that
// is not in this list cannot be chosen on the command line.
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

// One row of the option table. apply returns false to refuse a value; a flag's apply gets an empty
// text and its result is not looked at.
struct Option {
  const char* value;  // what the value is, for the usage text; nullptr for a flag without one
  const char* help;
  std::function<bool(const std::string&, PlayerOptions&)> apply;
};

// The table is static because the callbacks made in MakeApp keep references into it. Its keys
// carry the dashes, which ParseAndApply needs for its lookup, and their sorted order is the order
// in which the options are added.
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
          // Set only once the language was accepted, so it tells a chosen language from the
          // default one.
          o.languageGiven = true;
          return true;
        }}},
      {"--content-server",
       {"URL", "content server root, e.g. https://127.0.0.1:8443 (default: the build's)",
        [](const std::string& v, PlayerOptions& o) {
          // Stored before it is checked, so the content of PlayerOptions counts only when
          // ParseAndApply returns no error.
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
      {"--java-settings",
       {"FILE",
        "start the Java layer (the JVM with the project's jars) with this settings file (default: no JVM)",
        [](const std::string& v, PlayerOptions& o) {
          o.javaSettings = v;
          return !v.empty();
        }}},
      {"--yes",
       {nullptr,
        "answer yes to the download confirmation without asking (needed when standard input is no "
        "terminal); retry questions are still asked, and stop the run when nobody can answer",
        [](const std::string&, PlayerOptions& o) {
          o.yes = true;
          return true;
        }}},
      {"--frames",
       {"N", "stop after N frames even without a quit request (0: no limit) (default: 0)",
        [](const std::string& v, PlayerOptions& o) { return ParseNumber(v, o.run.frameLimit); }}},
      {"--rate",
       {"FPS", "frames per second (0: uncapped) (default: 0, in a window the display's refresh rate)",
        [](const std::string& v, PlayerOptions& o) {
          // Tells "--rate 0" from no rate at all: OpenDisplay puts the display's refresh rate in
          // only when none was given, so a window can still run uncapped.
          o.rateGiven = true;
          return ParseNumber(v, o.run.frameRate) && o.run.frameRate >= 0;
        }}},
      {"--window",
       {nullptr, "draw the frames in a desktop window (default: headless)",
        [](const std::string&, PlayerOptions& o) {
          o.window = true;
          return true;
        }}},
      {"--scene",
       {"NAME",
        "open a developer test scene instead of the boot scene: FennickMobScene (the bridge test screen) or "
        "FennickSplash (the brand splash) (default: the boot scene)",
        [](const std::string& v, PlayerOptions& o) {
          o.scene = v;
          // The help text above spells these two names out by hand, so a new test scene has to be
          // added in both places.
          return v == devtools::kBridgeTestScene || v == devtools::kSplashScene;
        }}},
      {"--screenshot",
       {"FILE", "write the screen of the screenshot frame as a PNG file (default: none)",
        [](const std::string& v, PlayerOptions& o) {
          o.screenshot = v;
          return !v.empty();
        }}},
      {"--screenshot-frame",
       {"N", "the frame --screenshot saves, counted from 1 (default: 1)",
        [](const std::string& v, PlayerOptions& o) {
          // Frame 1 is also the default, so the number alone cannot show that the option was used;
          // the check at the end of ParseAndApply needs this flag.
          o.screenshotFrameGiven = true;
          return ParseNumber(v, o.screenshotFrame) && o.screenshotFrame >= 1;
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
          // "1280x720" splits at position 4 into "1280" and "720". "1280x" leaves an empty height
          // and "1280x720x2" leaves "720x2"; ParseNumber refuses both. The size is set only when
          // both halves are good.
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
          // The range keeps the cast below within the values 0 to 5 that the help text lists.
          if (!ParseNumber(v, o) || o < 0 || o > 5) return false;
          engine::Screen::SetOrientation(static_cast<engine::Orientation>(o));
          return true;
        }}},
  };
  return options;
}

// The options as a CLI11 app. An option's apply runs as CLI11 reads it, in command-line order; a
// value it refuses ends the parse with the refusal kept in `refusal`.
std::unique_ptr<CLI::App> MakeApp(PlayerOptions& out, std::string& refusal) {
  auto app =
      toolcli::MakeApp("wrenfel-player",
                       "Runs the game, headless or in a window: loads the boot scene (or a test scene) and "
                       "steps frames until the app quits; exits with its exit code.");
  // A leftover argument then raises ExtrasError, which ParseAndApply reports as an unknown option.
  app->allow_extras(false);
  for (const auto& [name, option] : Options()) {
    // A plain copy, because a C++17 lambda cannot capture a structured binding. apply refers into
    // the static table and stays valid after this loop step; out and refusal belong to the caller
    // and must outlive the returned app.
    const std::string optionName = name;
    const auto& apply = option.apply;
    if (option.value == nullptr) {
      // Without the override ban, "--yes=1" would be taken as a flag with a value; with it, CLI11
      // raises ArgumentMismatch and the user reads "--yes takes no value".
      app->add_flag_callback(
             optionName, [&apply, &out] { apply({}, out); }, option.help)
          ->disable_flag_override()
          ->trigger_on_parse();
      continue;
    }
    app->add_option_function<std::string>(
           optionName,
           [optionName, &apply, &out, &refusal](const std::string& value) {
             if (!apply(value, out)) {
               // Kept apart from the exception because CLI11 puts the option name in front of the
               // exception's text, which would then name the option twice.
               refusal = "bad value for " + optionName + ": \"" + value + "\"";
               throw CLI::ValidationError(optionName, refusal);
             }
           },
           option.help)
        ->type_name(option.value)
        ->trigger_on_parse();
  }
  return app;
}

}  // namespace

std::optional<std::string> ParseAndApply(const std::vector<std::string>& args, PlayerOptions& out) {
  std::string refusal;
  auto app = MakeApp(out, refusal);
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  // CallForHelp, ExtrasError and ArgumentMismatch all derive from ParseError, so its handler has
  // to come last. A request for help is no error: it only sets out.help.
  try {
    app->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out.help = true;
  } catch (const CLI::ExtrasError&) {
    const auto extras = app->remaining();
    return "unknown option " + (extras.empty() ? std::string() : extras.front());
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11 names the option first, with or without its dashes: "yes was given a disallowed flag
    // override", "--content-server: 1 required URL missing".
    const std::string what = e.what();
    // Cuts at the first colon or space: the two messages above give "yes" and "--content-server",
    // and the next line makes the first one "--yes". A name that is not in the table gets CLI11's
    // own text.
    std::string name = what.substr(0, what.find_first_of(": "));
    if (name.rfind("--", 0) != 0) name = "--" + name;
    auto option = Options().find(name);
    if (option == Options().end()) return what;
    if (option->second.value == nullptr) return name + " takes no value";
    // CLI11 counts an empty value after "=" as none; it is a value, and a bad one.
    if (std::find(args.begin(), args.end(), name + "=") != args.end())
      return "bad value for " + name + ": \"\"";
    // "--rate" as the last argument ends here with "--rate needs a value (FPS)", while "--rate="
    // was answered above as a bad empty value.
    return name + " needs a value (" + option->second.value + ")";
  } catch (const CLI::ParseError& e) {
    if (!refusal.empty()) return refusal;
    return std::string(e.what());
  }
  // Checked after the parse, so the two options may come in either order.
  if (out.screenshotFrameGiven && out.screenshot.empty()) return "--screenshot-frame needs --screenshot FILE";
  return std::nullopt;
}

// Builds the app without parsing anything, so no apply runs and the engine's settings stay as they
// are.
std::string Usage() {
  std::string refusal;
  PlayerOptions unused;
  return MakeApp(unused, refusal)->help();
}

}  // namespace player

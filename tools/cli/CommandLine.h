#pragma once
// The command line of the tools, over CLI11. Every tool reads its options the same way:
//
//   auto app = toolcli::MakeApp("wrenfel-pack", "Builds the shipped package layout ...");
//   app->add_option("--input", input, "folder of logical data files")->required();
//   if (auto status = toolcli::Parse(*app, argc, argv)) return *status;
//
// --help (or -h) prints the usage on standard output and ends with status 0; a bad command line
// prints "<tool>: <reason>", a blank line and the usage on standard error and ends with status 2.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace toolcli {

// Options, flags and subcommands are listed in the order they are added; an option given twice
// takes its last value.
inline std::unique_ptr<CLI::App> MakeApp(const std::string& name, const std::string& description) {
  auto app = std::make_unique<CLI::App>(description, name);
  app->set_help_flag("-h,--help", "this text");
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->get_formatter()->column_width(30);
  return app;
}

// Ends the program's command-line handling with the usage and status 2.
inline int Refuse(const CLI::App& app, const std::string& reason) {
  std::cerr << app.get_name() << ": " << reason << "\n\n" << app.help();
  return 2;
}

// The exit status when the program ends here (after --help or a bad command line), nothing when
// it goes on.
inline std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    return Refuse(app, e.what());
  }
  return std::nullopt;
}

}  // namespace toolcli

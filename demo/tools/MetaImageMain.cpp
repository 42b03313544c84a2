// wrenfel-demo-metaimage: writes the metadata image of one ahead-of-time module of the player
// from its description, for the demo's content build.
//
//   wrenfel-demo-metaimage <description.json> <out.meta>
//
// The description: { "module": "Wrenfel.Package", "kind": "superset" | "exact",
//                    "entries": ["Wrenfel.Package.PackageUpdater", ...] }
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/modules/MetadataImage.h"
#include "tools/cli/CommandLine.h"

int main(int argc, char** argv) {
  std::string descriptionPath, outPath;
  auto app = toolcli::MakeApp("wrenfel-demo-metaimage",
                              "Writes the metadata image of one ahead-of-time module from its description.");
  app->add_option("description.json", descriptionPath, "the module's description")->required();
  app->add_option("out.meta", outPath, "where the image is written")->required();
  // A status from Parse ends the run here and becomes the exit code, before either path is used.
  if (auto status = toolcli::Parse(*app, argc, argv)) return *status;
  try {
    std::ifstream in(descriptionPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + descriptionPath);
    // Malformed JSON, a missing key or a value of the wrong type throws here or in the reads
    // below, and the catch turns it into exit code 1.
    const auto description = nlohmann::json::parse(in);
    engine::modules::MetadataImage image;
    image.moduleName = description.at("module").get<std::string>();
    const std::string kind = description.at("kind").get<std::string>();
    // The word is checked first because the choice below would take anything other than "exact" as
    // superset.
    if (kind != "exact" && kind != "superset") throw std::runtime_error("kind must be exact or superset");
    image.kind = kind == "exact" ? engine::modules::Mode::Exact : engine::modules::Mode::Superset;
    image.entries = description.at("entries").get<std::vector<std::string>>();
    const std::string bytes = engine::modules::WriteMetadataImage(image);

    // The bytes go to a neighbour file first, "a.meta.new" for "a.meta", so a failed write leaves
    // an earlier image at outPath as it was.
    const std::string temp = outPath + ".new";
    {
      // The inner scope closes the stream before the rename.
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << bytes;
      if (!out.flush()) throw std::runtime_error("cannot write " + temp);
    }
    std::filesystem::rename(temp, outPath);
  } catch (const std::exception& e) {
    // The line names the description even when writing the output is what failed.
    std::fprintf(stderr, "wrenfel-demo-metaimage: %s: %s\n", descriptionPath.c_str(), e.what());
    return 1;
  }
  return 0;
}

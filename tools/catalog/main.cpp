// wrenfel-catalog: the content build tool.
//
//   wrenfel-catalog build <content-folder> --out <folder> --key <private-key.pem> --release <n>
//   wrenfel-catalog keygen <private-key.pem> <public-key.pem>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/catalog/CatalogSigner.h"
#include "tools/catalog/ContentBuilder.h"
#include "tools/cli/CommandLine.h"

namespace {

// Replaces the file's content and then sets its mode; chmod is not reached when writing failed.
bool WriteText(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a full disk may show up just here. The stream has to be tested
  // after it, not before.
  out.close();
  return out && ::chmod(path.c_str(), mode) == 0;
}

// Gives the exit status: 1 when the key cannot be read or the build fails. Status 2 is left to bad
// command lines, as in toolcli::Parse.
int Build(const std::string& folder, const std::string& out, const std::string& keyPath, int64_t release) {
  std::ifstream keyFile(keyPath, std::ios::binary);
  if (!keyFile) {
    std::fprintf(stderr, "wrenfel-catalog: cannot read the signing key %s\n", keyPath.c_str());
    return 1;
  }
  std::ostringstream key;
  key << keyFile.rdbuf();
  // BuildContent takes the key's PEM text, not its path, which is why the file is read whole
  // above.
  auto report = catalogtool::BuildContent(folder, out, key.str(), release);
  if (!report) {
    std::fprintf(stderr, "wrenfel-catalog: %s\n", report.Error().c_str());
    return 1;
  }
  for (const auto& p : report.Value().written) std::printf("wrote %s\n", p.string().c_str());
  return 0;
}

int Keygen(const std::string& privatePath, const std::string& publicPath) {
  auto pair = catalogtool::GenerateKeyPair();
  if (!pair) {
    std::fprintf(stderr, "wrenfel-catalog: %s\n", pair.Error().c_str());
    return 1;
  }
  // The private key goes first and the || stops at a failure, so no public key is written without
  // its private half. If the second write fails, the private key file stays on disk.
  if (!WriteText(privatePath, pair.Value().privatePem, 0600) ||
      !WriteText(publicPath, pair.Value().publicPem, 0644)) {
    std::fprintf(stderr, "wrenfel-catalog: cannot write the key files\n");
    return 1;
  }
  std::printf("wrote %s and %s\n", privatePath.c_str(), publicPath.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto app = toolcli::MakeApp("wrenfel-catalog",
                              "The content build tool: the signed content catalog and its bundles.");
  // Exactly one subcommand must be given. The last line of main relies on this: if build was not
  // parsed, keygen was.
  app->require_subcommand(1);
  std::string folder, out, keyPath;
  auto* build = app->add_subcommand("build", "builds the catalog and its bundles from a content folder");
  build->add_option("content-folder", folder, "the content folder")->required();
  build->add_option("--out", out, "where the catalog and the bundles are written")
      ->type_name("FOLDER")
      ->required();
  build->add_option("--key", keyPath, "the signing key")->type_name("PRIVATE-KEY.PEM")->required();
  // Taken as text so that ParseRelease alone decides what counts as a number. Its -1 for anything
  // but decimal digits is what the release < 0 test below catches.
  std::string releaseText;
  build->add_option("--release", releaseText, "the catalog's release number; a client refuses a lower one")
      ->type_name("N")
      ->required();
  std::string privatePath, publicPath;
  auto* keygen = app->add_subcommand("keygen", "writes a new signing key pair");
  keygen->add_option("private-key.pem", privatePath, "where the private key goes (mode 0600)")->required();
  keygen->add_option("public-key.pem", publicPath, "where the public key goes")->required();
  // The options above are bound to the local variables by reference, and those are filled in here;
  // before this call they are all empty.
  if (auto status = toolcli::Parse(*app, argc, argv)) return *status;
  if (build->parsed()) {
    const int64_t release = catalogtool::ParseRelease(releaseText);
    if (release < 0) {
      std::fprintf(stderr, "wrenfel-catalog: --release takes a whole number, not \"%s\"\n",
                   releaseText.c_str());
      return 2;
    }
    return Build(folder, out, keyPath, release);
  }
  return Keygen(privatePath, publicPath);
}

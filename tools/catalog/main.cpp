// wrenfel-catalog: the content build tool.
//
//   wrenfel-catalog build <content-folder> --out <folder> --key <private-key.pem> --release <n>
//   wrenfel-catalog keygen <private-key.pem> <public-key.pem>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/catalog/CatalogSigner.h"
#include "tools/catalog/ContentBuilder.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: wrenfel-catalog build <content-folder> --out <folder> --key <private-key.pem> "
               "--release <n>\n"
               "       wrenfel-catalog keygen <private-key.pem> <public-key.pem>\n");
  return 2;
}

bool WriteText(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out && ::chmod(path.c_str(), mode) == 0;
}

int Build(const std::vector<std::string>& args) {
  std::string folder, out, keyPath;
  int64_t release = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--key" && i + 1 < args.size()) {
      keyPath = args[++i];
    } else if (args[i] == "--release" && i + 1 < args.size()) {
      release = catalogtool::ParseRelease(args[++i]);
      if (release < 0) return Usage();
    } else if (folder.empty() && args[i].rfind("--", 0) != 0) {
      folder = args[i];
    } else {
      return Usage();
    }
  }
  if (folder.empty() || out.empty() || keyPath.empty() || release < 0) return Usage();
  std::ifstream keyFile(keyPath, std::ios::binary);
  if (!keyFile) {
    std::fprintf(stderr, "wrenfel-catalog: cannot read the signing key %s\n", keyPath.c_str());
    return 1;
  }
  std::ostringstream key;
  key << keyFile.rdbuf();
  auto report = catalogtool::BuildContent(folder, out, key.str(), release);
  if (!report) {
    std::fprintf(stderr, "wrenfel-catalog: %s\n", report.Error().c_str());
    return 1;
  }
  for (const auto& p : report.Value().written) std::printf("wrote %s\n", p.string().c_str());
  return 0;
}

int Keygen(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  auto pair = catalogtool::GenerateKeyPair();
  if (!pair) {
    std::fprintf(stderr, "wrenfel-catalog: %s\n", pair.Error().c_str());
    return 1;
  }
  if (!WriteText(args[0], pair.Value().privatePem, 0600) ||
      !WriteText(args[1], pair.Value().publicPem, 0644)) {
    std::fprintf(stderr, "wrenfel-catalog: cannot write the key files\n");
    return 1;
  }
  std::printf("wrote %s and %s\n", args[0].c_str(), args[1].c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "build") return Build(args);
  if (command == "keygen") return Keygen(args);
  return Usage();
}

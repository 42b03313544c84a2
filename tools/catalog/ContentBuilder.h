#pragma once
// The content build: from a content folder's description to a signed catalog and its bundles.
//
//   <out>/shipped/  catalog.json, catalog.json.sig and the local bundles (ship with the app)
//   <out>/remote/   catalog.json, catalog.json.sig, catalog.hash and the remote bundles (serve
//                   at the description's remote base); only when the description has remote parts
//
// Deterministic: the same folder and key give the same bytes in every file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/CatalogFile.h"
#include "engine/core/Outcome.h"

namespace catalogtool {

struct BuildReport {
  engine::CatalogFile catalog;
  std::filesystem::path shippedFolder;
  std::filesystem::path remoteFolder;  // empty when nothing is remote
  std::vector<std::filesystem::path> written;
};

// release: the catalog's release number, raised for every catalog published for the same id
// (players refuse a catalog of a lower release than the one they hold).
engine::Outcome<BuildReport> BuildContent(const std::filesystem::path& contentFolder,
                                          const std::filesystem::path& outFolder,
                                          std::string_view privateKeyPem, int64_t release = 0);

// A release number as given on the command line: decimal digits only; -1 for anything else.
int64_t ParseRelease(std::string_view text);

}  // namespace catalogtool

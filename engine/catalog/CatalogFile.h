#pragma once
// The catalog file as written by the content build and read by the player (docs/catalog-format.md).
// Parsing checks the whole structure, so a catalog that parses is one the runtime can use as it
// stands: every asset names a bundle the catalog lists, every digest is well formed, and so on.
// Parsing says nothing about who wrote the file; that is the signature's job (CatalogSignature.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/CatalogKey.h"
#include "engine/catalog/ResourceType.h"
#include "engine/core/Outcome.h"

namespace engine {

inline constexpr std::string_view kCatalogFormat = "wrenfel-catalog";
inline constexpr int kCatalogVersion = 1;
// The content build's file names: the catalog, and on the remote side the text with its digest.
inline constexpr std::string_view kCatalogFileName = "catalog.json";
inline constexpr std::string_view kCatalogHashFileName = "catalog.hash";
// Beside a catalog file: its signature under this suffix.
inline constexpr std::string_view kSignatureSuffix = ".sig";
// Catalog files larger than this are refused before parsing, and so are values nested deeper
// (the format itself needs four levels).
inline constexpr size_t kMaxCatalogBytes = 64u << 20;
inline constexpr size_t kMaxCatalogDepth = 32;

struct CatalogRemote {
  std::string catalog;  // address of the newest catalog file (its signature at + ".sig")
  std::string hash;     // address of a text holding that file's SHA-256
  friend bool operator==(const CatalogRemote&, const CatalogRemote&) = default;
};

// A bundle's name is also a file name: a plain name (no folder, not starting with '.', no control
// character) of at most 255 bytes ending in ".bundle".
bool IsBundleName(std::string_view name);
// An address the catalog downloads: http:// or https:// (any letter case).
bool IsRemoteAddress(std::string_view location);
// A local bundle's path: relative, without "..", without control characters (NUL among them), so
// it names a file below the catalog's folder and nothing else.
bool IsLocalBundlePath(std::string_view location);

struct CatalogBundle {
  std::string name;      // file name ending in ".bundle"; also the bundle's key
  std::string location;  // http(s) address, or a path relative to the catalog's folder
  int64_t size = 0;      // bytes of the archive
  std::string sha256;    // digest of the archive
  friend bool operator==(const CatalogBundle&, const CatalogBundle&) = default;
};

struct CatalogAsset {
  std::string name;  // name of the asset inside its bundle
  ResourceType type = ResourceType::TextAsset;
  std::string bundle;            // name of the bundle that holds it
  std::vector<CatalogKey> keys;  // the first is its primary key; a key shared by assets is a label
  friend bool operator==(const CatalogAsset&, const CatalogAsset&) = default;
};

struct CatalogFile {
  std::string id;
  // Raised by the content build for each catalog it publishes: a player refuses a catalog of a
  // lower release than the one it holds. A file without one is release 0.
  int64_t release = 0;
  std::optional<CatalogRemote> remote;
  std::vector<CatalogBundle> bundles;
  std::vector<CatalogAsset> assets;
  friend bool operator==(const CatalogFile&, const CatalogFile&) = default;
};

Outcome<CatalogFile> ParseCatalogFile(std::string_view bytes);

// The canonical text of a catalog: same catalog, same bytes (the content build signs these).
std::string WriteCatalogFile(const CatalogFile& catalog);

}  // namespace engine

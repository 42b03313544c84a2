#pragma once
// Settings of the content catalog, given before it initialises (ContentCatalog::Configure).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace engine {

struct CatalogSettings {
  // The public key that every catalog must be signed for (PEM, Ed25519). Without it nothing
  // initialises: the catalog refuses to run content it cannot check.
  std::string publicKey;
  // The shipped catalog ("catalog.json" and its ".sig") and the local bundles it names.
  // Empty: "catalog" below Application::ShippedFolder().
  std::filesystem::path shippedFolder;
  // Downloaded bundles ("bundles/") and updated catalogs ("catalogs/").
  // Empty: "catalog" below Application::DataFolder().
  std::filesystem::path cacheFolder;
  // Values of the "{Name}" placeholders in catalog addresses (the remote content base ...).
  std::map<std::string, std::string> variables;
  // Time limit of each catalog and catalog digest request, in seconds.
  int catalogRequestTimeoutSeconds = 30;
  // The largest catalog a catalog request takes; a larger one fails the update.
  std::uint64_t catalogMaxBytes = std::uint64_t{32} << 20;
  // The largest catalog digest a digest request takes (64 hex digits and a line break fit).
  std::uint64_t catalogDigestMaxBytes = 128;
  // Time limit of each bundle download, in seconds; 0: none.
  int bundleRequestTimeoutSeconds = 0;
  // Every catalog, digest and bundle download fails when no byte arrives for this many seconds,
  // so a server that stops sending and holds the connection ends in a failed operation; 0: never.
  int stallSeconds = 30;
};

}  // namespace engine

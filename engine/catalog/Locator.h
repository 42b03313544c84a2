#pragma once
// One loaded catalog as the runtime uses it: its keys, and for each key the locations it names.
// Built from a parsed catalog file; placeholders "{Name}" in addresses are filled in from the
// variables given at build time (the remote content base, for instance), so the same signed
// catalog serves every server a build may point at.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/catalog/CatalogFile.h"
#include "engine/catalog/CatalogKey.h"
#include "engine/catalog/Location.h"
#include "engine/core/Outcome.h"

namespace engine {

// Returns the value of a placeholder, or nullopt when the name is not known.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Replaces each "{Name}" (letters, digits, '_' and '.') by its value. An unknown name fails;
// braces around anything else are left alone.
Outcome<std::string> ExpandVariables(const std::string& text, const VariableLookup& lookup);

class Locator {
 public:
  // Fails on an unknown placeholder, and on a bundle location that is neither an http(s) address
  // nor a relative path below the catalog's folder once its placeholders are filled in.
  static Outcome<std::shared_ptr<Locator>> Build(const CatalogFile& file, const VariableLookup& lookup);

  const std::string& Id() const { return id_; }
  // The catalog file's release; updates of a lower release are refused.
  int64_t Release() const { return release_; }
  // The expanded remote addresses, when the catalog can be updated.
  const std::optional<CatalogRemote>& Remote() const { return remote_; }

  // Every key once, in catalog order: the bundle names first, then the assets' keys.
  const std::vector<CatalogKey>& Keys() const { return keys_; }

  // The locations under a key, in catalog order, keeping only those of the given type when one
  // is given. Empty when the key is unknown or nothing matches.
  std::vector<LocationPtr> Locate(const CatalogKey& key,
                                  std::optional<ResourceType> type = std::nullopt) const;

  // All bundle locations, in catalog order.
  const std::vector<LocationPtr>& Bundles() const { return bundles_; }

 private:
  std::string id_;
  int64_t release_ = 0;
  std::optional<CatalogRemote> remote_;
  std::vector<CatalogKey> keys_;
  std::unordered_map<CatalogKey, std::vector<LocationPtr>, CatalogKeyHash> byKey_;
  std::vector<LocationPtr> bundles_;
};

}  // namespace engine

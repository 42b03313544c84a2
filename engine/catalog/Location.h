#pragma once
// A resolved place of the catalog: where a bundle lives or which asset of which bundle to load.
// Locations are immutable and shared; the dependencies of an asset are the location of its bundle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/ResourceType.h"

namespace engine {

class Location;
using LocationPtr = std::shared_ptr<const Location>;

// What a bundle location carries so the catalog can tell what is still to download.
struct BundleSizeData {
  std::string bundleName;
  int64_t size = 0;    // bytes of the archive
  std::string sha256;  // digest of the archive, as signed in the catalog
};

class Location {
 public:
  Location(std::string locatorId, std::string primaryKey, std::string internalId, ResourceType type,
           std::vector<LocationPtr> dependencies, std::shared_ptr<const BundleSizeData> sizeData)
      : locatorId_(std::move(locatorId)),
        primaryKey_(std::move(primaryKey)),
        internalId_(std::move(internalId)),
        type_(type),
        dependencies_(std::move(dependencies)),
        sizeData_(std::move(sizeData)) {}

  // The catalog this location came from.
  const std::string& LocatorId() const { return locatorId_; }
  // A bundle's name, or an asset's first key.
  const std::string& PrimaryKey() const { return primaryKey_; }
  // A bundle's address or path as the catalog holds it (before the identifier rewrite hook), or
  // an asset's name inside its bundle.
  const std::string& InternalId() const { return internalId_; }
  ResourceType Type() const { return type_; }
  const std::vector<LocationPtr>& Dependencies() const { return dependencies_; }
  // Present on bundle locations only.
  const BundleSizeData* SizeData() const { return sizeData_.get(); }

 private:
  std::string locatorId_;
  std::string primaryKey_;
  std::string internalId_;
  ResourceType type_;
  std::vector<LocationPtr> dependencies_;
  std::shared_ptr<const BundleSizeData> sizeData_;
};

}  // namespace engine

#pragma once
// Internal to the catalog: its process-wide state, shared by the facade and the operations.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/BundleStore.h"
#include "engine/catalog/CatalogSettings.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/catalog/Locator.h"
#include "engine/catalog/OperationHandle.h"

namespace engine::detail {

struct CatalogState {
  CatalogState();
  CatalogSettings settings;
  std::vector<std::shared_ptr<const Locator>> locators;
  std::map<std::string, std::string> catalogDigests;  // id → SHA-256 of the catalog file in use
  bool initialized = false;
  std::shared_ptr<Operation> initialization;  // the running or last initialisation
  ContentCatalog::InternalIdTransform transform;
  std::vector<std::shared_ptr<Operation>> operations;  // running, or done with callbacks due
  BundleStore bundles;
  int64_t startOrder = 0;

  std::filesystem::path ShippedFolder() const;
  std::filesystem::path CacheFolder() const;
  VariableLookup Variables() const;
};

CatalogState& State();

// Puts an operation in the pump's list (and the hook in place).
void Schedule(const std::shared_ptr<Operation>& op);
// Counts a new operation as live and schedules it.
void Track(const std::shared_ptr<Operation>& op, bool autoRelease);

template <class Op, class... Args>
std::shared_ptr<Op> Start(bool autoRelease, Args&&... args) {
  auto op = std::make_shared<Op>(std::forward<Args>(args)...);
  Track(op, autoRelease);
  return op;
}

}  // namespace engine::detail

#pragma once
// A reference to a scene asset of the content catalog, as components hold it in their editor
// data. It holds the load it started until UnloadScene; a second load while one is held fails.
#include <string>

#include "engine/catalog/OperationHandle.h"
#include "engine/catalog/SceneInstance.h"

namespace engine {

class SceneReference {
 public:
  SceneReference() = default;
  explicit SceneReference(std::string key) : key_(std::move(key)) {}

  const std::string& Key() const { return key_; }
  bool RuntimeKeyIsValid() const { return !key_.empty(); }

  // Holds a scene loaded (or loading) through it.
  bool IsValid() const { return handle_.IsValid(); }
  const CatalogHandle<SceneInstance>& OperationHandle() const { return handle_; }

  CatalogHandle<SceneInstance> LoadScene(SceneLoadMode mode = SceneLoadMode::Single,
                                         bool activateOnLoad = true, int priority = 100);
  // Asks the catalog to unload the held scene (ContentCatalog::UnloadScene) and forgets it.
  engine::OperationHandle UnloadScene();

 private:
  std::string key_;
  CatalogHandle<SceneInstance> handle_;
};

}  // namespace engine

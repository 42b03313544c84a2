#pragma once
// Resources by path, read from JSON files below Application::ResourcesFolder(). A path names a
// file relative to that folder, with or without its ".json" ending ("Analytics/Default").
//
// Settings assets are plain JSON documents. Object templates describe objects to instantiate:
//   { "name": "Analytics", "active": true,
//     "components": [ { "type": "Some.Component", "fields": { ... } } ],
//     "children": [ { ...the same shape... } ] }
// Component types are built by name through ComponentTypes; a component that is Configurable
// receives its "fields" before any creation call runs.
// Main thread only.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

// A component whose fields a template can set (the editor-set values of a component).
class Configurable {
 public:
  virtual ~Configurable() = default;
  virtual void Configure(const nlohmann::json& fields) = 0;
};

struct ObjectTemplate {
  struct ComponentEntry {
    std::string type;
    nlohmann::json fields;
  };
  std::string name = Object::kDefaultName;
  bool active = true;
  std::vector<ComponentEntry> components;
  std::vector<ObjectTemplate> children;

  // Reads the shape above; throws std::invalid_argument naming what is wrong.
  static ObjectTemplate FromJson(const nlohmann::json& json);
};

class Resources {
 public:
  // The JSON document at path, or nullopt when there is no such file; a file that is not JSON is
  // an error on the console and nullopt.
  static std::optional<nlohmann::json> LoadJson(const std::string& path);
  // The object template at path, or nullptr (missing file, or an error on the console).
  static std::shared_ptr<const ObjectTemplate> LoadTemplate(const std::string& path);
};

// Builds the template's objects (under parent, or as a root) and returns the top one. All
// components exist and are configured before the first creation call runs. Unknown component
// types are an error on the console and are left out.
Object* Instantiate(const ObjectTemplate& objectTemplate, Transform* parent = nullptr);
// A copy of a live object with its children and its components (through ComponentTypes::Copy; a
// component whose type cannot be copied is an error on the console and is left out). References
// the copied components hold to other objects are copied as they are.
Object* Instantiate(const Object& original, Transform* parent = nullptr);

}  // namespace engine

// Resources read from JSON files, and instances of object templates and of live objects.
#include "engine/core/Resources.h"

#include <filesystem>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Console.h"
#include "engine/core/EngineInternal.h"
#include "engine/core/Files.h"

namespace engine {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The exact path wins over the one with the ending: "Analytics/Default" tries that file, then
// "Analytics/Default.json". A file system error counts as no file.
std::optional<fs::path> Locate(const std::string& path) {
  fs::path base = fs::path(Application::ResourcesFolder()) / path;
  std::error_code ec;
  if (fs::is_regular_file(base, ec)) return base;
  fs::path withEnding = base;
  // Appends instead of replacing an extension, so "a.b" becomes "a.b.json" and not "a.json".
  withEnding += ".json";
  if (fs::is_regular_file(withEnding, ec)) return withEnding;
  return std::nullopt;
}

// The cast finds out at run time whether the component takes fields; for others the fields are
// silently ignored.
void Configure(Component& component, const json& fields) {
  if (auto* configurable = dynamic_cast<Configurable*>(&component)) configurable->Configure(fields);
}

// Builds depth first, each object before its children. Instantiate opens the batch around the
// whole tree, which holds creation calls back until the last child is built.
Object* Build(const ObjectTemplate& t, Transform* parent) {
  Object* object = Object::Create(t.name);
  if (parent) object->GetTransform().SetParent(parent);
  object->SetActive(t.active);
  for (const auto& entry : t.components) {
    auto component = ComponentTypes::Create(entry.type);
    if (!component) {
      Console::Error("Instantiate: \"" + t.name + "\" names the unknown component type \"" + entry.type +
                     "\"");
      // Only this component is left out; the object, its other components and its children are
      // still built.
      continue;
    }
    // A throw while configuring is reported, and the component is attached anyway with whatever it
    // had set by then.
    try {
      Configure(*component, entry.fields);
    } catch (const std::exception& e) {
      Console::Error("Instantiate: the fields of " + entry.type + " on \"" + t.name +
                     "\" were not taken: " + e.what());
    }
    object->Attach(std::move(component));
  }
  // The returned child is not needed, since it is linked through its parent's transform.
  for (const auto& child : t.children) Build(child, &object->GetTransform());
  return object;
}

// Mirrors Build, with a live object as the source. It also relies on the batch opened by
// Instantiate.
Object* Copy(const Object& original, Transform* parent) {
  Object* object = Object::Create(original.Name());
  if (parent) object->GetTransform().SetParent(parent);
  object->SetActive(original.ActiveSelf());
  for (Component* component : original.Components()) {
    auto copy = ComponentTypes::Copy(*component);
    if (!copy) {
      Console::Error("Instantiate: the component " + component->TypeName() + " on \"" + original.Name() +
                     "\" cannot be copied (its type is not registered as copyable)");
      continue;
    }
    object->Attach(std::move(copy));
  }
  // Children already destroyed but still listed under the original are skipped.
  for (Transform* child : original.GetTransform().Children())
    if (!child->GetObject().IsDestroyed()) Copy(child->GetObject(), &object->GetTransform());
  return object;
}

}  // namespace

// Absent keys keep the struct's defaults, while a present key of the wrong type throws. Children
// recurse, so one bad descendant rejects the whole template.
ObjectTemplate ObjectTemplate::FromJson(const json& j) {
  if (!j.is_object()) throw std::invalid_argument("an object template must be a JSON object");
  ObjectTemplate t;
  // Read first so that the later messages can quote the name.
  if (j.contains("name")) {
    if (!j["name"].is_string()) throw std::invalid_argument("\"name\" must be a string");
    t.name = j["name"].get<std::string>();
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean())
      throw std::invalid_argument("\"active\" of \"" + t.name + "\" must be true or false");
    t.active = j["active"].get<bool>();
  }
  if (j.contains("components")) {
    if (!j["components"].is_array())
      throw std::invalid_argument("\"components\" of \"" + t.name + "\" must be an array");
    for (const auto& c : j["components"]) {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
        throw std::invalid_argument("a component of \"" + t.name + "\" has no \"type\" string");
      // Missing "fields" become an empty object, so Configure receives an object and not null.
      t.components.push_back({c["type"].get<std::string>(), c.value("fields", json::object())});
    }
  }
  if (j.contains("children")) {
    if (!j["children"].is_array())
      throw std::invalid_argument("\"children\" of \"" + t.name + "\" must be an array");
    for (const auto& child : j["children"]) t.children.push_back(FromJson(child));
  }
  return t;
}

std::optional<json> Resources::LoadJson(const std::string& path) {
  auto file = Locate(path);
  if (!file) return std::nullopt;
  // Stays empty when the read throws. Empty text is not valid JSON, so the parse below is
  // discarded and the same error is reported.
  std::string text;
  try {
    text = ReadFileText(*file);
  } catch (const std::filesystem::filesystem_error&) {
    // Reported below like a file that holds no JSON.
  }
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    Console::Error("Resources: " + file->string() + " is not valid JSON");
    return std::nullopt;
  }
  return doc;
}

std::shared_ptr<const ObjectTemplate> Resources::LoadTemplate(const std::string& path) {
  auto doc = LoadJson(path);
  // LoadJson has already reported a file that is not JSON, and a missing file stays silent, so
  // nothing is printed here.
  if (!doc) return nullptr;
  try {
    // FromJson's exceptions end here: callers get nullptr and the console gets the reason.
    return std::make_shared<const ObjectTemplate>(ObjectTemplate::FromJson(*doc));
  } catch (const std::exception& e) {
    Console::Error("Resources: the template \"" + path + "\" is not usable: " + e.what());
    return nullptr;
  }
}

Object* Instantiate(const ObjectTemplate& objectTemplate, Transform* parent) {
  // The batch encloses the whole tree, so no creation call sees a half-built one.
  detail::BeginBatch();
  Object* top = Build(objectTemplate, parent);
  detail::EndBatch();
  return top;
}

Object* Instantiate(const Object& original, Transform* parent) {
  // Checked before the batch opens, so this throw leaves no batch open.
  if (original.IsDestroyed()) throw DestroyedError("Instantiate: the original object has been destroyed");
  detail::BeginBatch();
  Object* top = Copy(original, parent);
  detail::EndBatch();
  return top;
}

}  // namespace engine

/*
 * Turns the JSON text of a content folder's description into checked structs, giving up at the
 * first fault. ReadContentDescription loads the text and passes it to ParseContentDescription,
 * which reads the root fields, then each bundle, and calls ParseAsset for each asset. Errors come
 * back as failed Outcomes, and each level puts its own context in front of the reason: first the
 * bundle's name, then the file's path.
 */
#include "tools/catalog/ContentDescription.h"

#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/Files.h"

namespace catalogtool {
namespace {

using nlohmann::json;
using Result = engine::Outcome<ContentDescription>;

// A missing field, a value that is not a string and an empty string all give false, so a caller
// cannot tell them apart. An empty string has already overwritten out by then.
bool Text(const json& obj, const char* field, std::string& out) {
  auto it = obj.find(field);
  if (it == obj.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return !out.empty();
}

bool Rect(const json& v, engine::SpriteRect& rect) {
  if (!v.is_array() || v.size() != 4) return false;
  // The type test must come first, because get on a non-number throws. The limit of 1 << 30
  // (1073741824, itself allowed) makes each value fit the int it is read into below.
  for (const auto& n : v)
    if (!n.is_number_integer() || n.get<int64_t>() < 0 || n.get<int64_t>() > 1 << 30) return false;
  rect = {v[0].get<int>(), v[1].get<int>(), v[2].get<int>(), v[3].get<int>()};
  return true;
}

// Source files must stay inside the content folder.
bool IsContainedPath(const std::string& path) {
  // Judges the text alone, without looking at the disk. Whole path parts are compared, so
  // "a/../b.png" is refused although it would end up inside the folder, while a file called
  // "..b.png" passes.
  std::filesystem::path p(path);
  if (p.is_absolute() || p.has_root_name()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

engine::Outcome<AssetDescription> ParseAsset(const json& a) {
  using R = engine::Outcome<AssetDescription>;
  AssetDescription out;
  if (!a.is_object() || !Text(a, "name", out.name)) return R::Fail("an asset has no name");
  std::string type;
  // Bundle is a real resource type but not one an asset may have, so it is refused along with a
  // missing or unknown type name.
  auto parsed = Text(a, "type", type) ? engine::ResourceTypeFromName(type) : std::nullopt;
  if (!parsed || *parsed == engine::ResourceType::Bundle)
    return R::Fail("asset " + out.name + " has no valid type");
  out.type = *parsed;
  // A scene comes from the engine, not from a file: any "file" it carries is not read and out.file
  // stays empty.
  if (out.type == engine::ResourceType::Scene) {
    if (!Text(a, "scene", out.scene)) return R::Fail("scene " + out.name + " names no engine scene");
  } else if (!Text(a, "file", out.file) || !IsContainedPath(out.file)) {
    return R::Fail("asset " + out.name + " needs a \"file\" inside the content folder");
  }
  // No rect leaves out.rect unset. A rect that is present must be valid, so even a null fails
  // instead of counting as absent.
  if (out.type == engine::ResourceType::Sprite && a.contains("rect")) {
    engine::SpriteRect r;
    if (!Rect(a["rect"], r)) return R::Fail("sprite " + out.name + " has an invalid rect");
    out.rect = r;
  }
  if (out.type == engine::ResourceType::SpriteAtlas) {
    auto sprites = a.find("sprites");
    if (sprites == a.end() || !sprites->is_array() || sprites->empty())
      return R::Fail("atlas " + out.name + " lists no sprites");
    for (const auto& s : *sprites) {
      std::string name;
      engine::SpriteRect r;
      if (!s.is_object() || !Text(s, "name", name) || !s.contains("rect") || !Rect(s["rect"], r))
        return R::Fail("atlas " + out.name + " has a sprite without a name or a valid rect");
      out.sprites.emplace_back(name, r);
    }
  }
  // A given list replaces the default key instead of adding to it: asset "hero" with keys
  // ["player", 7] answers to "player" and 7 but not to "hero". Without the field its one key is
  // "hero".
  if (auto keys = a.find("keys"); keys != a.end()) {
    if (!keys->is_array() || keys->empty()) return R::Fail("asset " + out.name + " has an empty key list");
    for (const auto& k : *keys) {
      if (k.is_string() && !k.get<std::string>().empty()) {
        out.keys.emplace_back(k.get<std::string>());
      } else if (k.is_number_integer()) {
        out.keys.emplace_back(k.get<int64_t>());
      } else {
        return R::Fail("asset " + out.name + " has a key that is neither a text nor an integer");
      }
    }
  } else {
    out.keys.emplace_back(out.name);
  }
  return R::Ok(std::move(out));
}

}  // namespace

engine::Outcome<ContentDescription> ParseContentDescription(std::string_view bytes) {
  // The last argument turns exceptions off, so malformed JSON gives a discarded value, which the
  // next line tests.
  json root = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return Result::Fail("the description is not a JSON object");
  ContentDescription out;
  if (!Text(root, "id", out.id)) return Result::Fail("the description has no id");
  if (auto remote = root.find("remote"); remote != root.end()) {
    std::string base;
    if (!remote->is_object() || !Text(*remote, "base", base))
      return Result::Fail("\"remote\" needs a \"base\" address");
    while (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    // Trailing slashes of both kinds are gone by now: "cdn/game//" is kept as "cdn/game".
    out.remoteBase = base;
  }
  auto bundles = root.find("bundles");
  if (bundles == root.end() || !bundles->is_array())
    return Result::Fail("the description has no \"bundles\" list");
  std::set<std::string> bundleNames;
  for (const auto& b : *bundles) {
    BundleDescription bundle;
    if (!b.is_object() || !Text(b, "name", bundle.name)) return Result::Fail("a bundle has no name");
    // The length test goes first: for a shorter name, size() - 7 would wrap round and substr would
    // throw. ".bundle" alone has 7 characters and is refused; "ui.bundle" has 9 and its tail from
    // position 2 matches.
    if (bundle.name.size() <= 7 || bundle.name.substr(bundle.name.size() - 7) != ".bundle" ||
        bundle.name.find_first_of("/\\") != std::string::npos || bundle.name[0] == '.')
      return Result::Fail("bundle " + bundle.name +
                          ": a bundle name is a plain file name ending in \".bundle\"");
    if (!bundleNames.insert(bundle.name).second)
      return Result::Fail("bundle " + bundle.name + " is listed twice");
    if (auto remote = b.find("remote"); remote != b.end()) {
      if (!remote->is_boolean())
        return Result::Fail("bundle " + bundle.name + ": \"remote\" is true or false");
      bundle.remote = remote->get<bool>();
    }
    std::string location;
    if (Text(b, "location", location)) bundle.location = location;
    // A remote bundle takes its address from its own location or from the common base, so the
    // root's "remote" has to be read before this loop.
    if (bundle.remote && !bundle.location && !out.remoteBase)
      return Result::Fail("bundle " + bundle.name + " is remote but the description has no remote base");
    auto assets = b.find("assets");
    if (assets == b.end() || !assets->is_array())
      return Result::Fail("bundle " + bundle.name + " has no assets list");
    // Made anew for each bundle: asset names must differ within one bundle, but two bundles may
    // each hold an asset of the same name.
    std::set<std::string> assetNames;
    for (const auto& a : *assets) {
      auto asset = ParseAsset(a);
      if (!asset) return Result::Fail("bundle " + bundle.name + ": " + asset.Error());
      if (!assetNames.insert(asset.Value().name).second)
        return Result::Fail("bundle " + bundle.name + " holds asset " + asset.Value().name + " twice");
      bundle.assets.push_back(std::move(asset).Value());
    }
    out.bundles.push_back(std::move(bundle));
  }
  return Result::Ok(std::move(out));
}

engine::Outcome<ContentDescription> ReadContentDescription(const std::filesystem::path& contentFolder) {
  auto path = contentFolder / kDescriptionFile;
  std::string text;
  try {
    // A filesystem_error becomes a failed Outcome here; an exception of another type goes on to
    // the caller.
    text = engine::ReadFileText(path);
  } catch (const std::filesystem::filesystem_error&) {
    return Result::Fail("cannot read " + path.string());
  }
  auto parsed = ParseContentDescription(text);
  if (!parsed) return Result::Fail(path.string() + ": " + parsed.Error());
  return parsed;
}

}  // namespace catalogtool

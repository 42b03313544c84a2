/*
 * Turns the JSON text of a bundle's manifest into a BundleManifest and back. Parsing goes from the
 * outside in: size and nesting limits, format and version, the bundle's name, then each asset with
 * the fields its type needs. The first rule broken ends the parse with an error text, so a caller
 * gets a whole manifest or none. Writing emits the same fields in a fixed order, and the two sides
 * have to change together.
 */
#include "engine/catalog/BundleManifest.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/BoundedJson.h"

namespace engine {
namespace {

using nlohmann::ordered_json;
using Result = Outcome<BundleManifest>;

// An empty text counts as missing, so callers need no empty check of their own. Note that out is
// overwritten even then.
bool GetText(const ordered_json& obj, const char* field, std::string& out) {
  auto it = obj.find(field);
  if (it == obj.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return !out.empty();
}

// Takes exactly four integers in the order x, y, width, height. Zero passes; 1.5 or -1 does not.
// The rect is left untouched on failure.
bool ParseRect(const ordered_json& obj, SpriteRect& rect) {
  auto it = obj.find("rect");
  if (it == obj.end() || !it->is_array() || it->size() != 4) return false;
  int values[4];
  for (size_t i = 0; i < 4; ++i) {
    const auto& v = (*it)[i];
    if (!v.is_number_integer()) return false;
    // Read as 64 bits and only then narrowed, so 2147483648 is refused here instead of wrapping to
    // a negative int.
    auto n = v.get<int64_t>();
    if (n < 0 || n > std::numeric_limits<int>::max()) return false;
    values[i] = static_cast<int>(n);
  }
  rect = SpriteRect{values[0], values[1], values[2], values[3]};
  return true;
}

// The order has to match the one ParseRect reads.
ordered_json RectJson(const SpriteRect& r) { return ordered_json::array({r.x, r.y, r.width, r.height}); }

}  // namespace

Outcome<BundleManifest> ParseBundleManifest(std::string_view bytes) {
  // The archive reader bounds the size already; nesting is bounded here.
  constexpr size_t kMaxDepth = 32;
  auto read = ReadBoundedJson<ordered_json>(bytes, {bytes.size(), kMaxDepth});
  // Excess nesting keeps the reader's own message; the other read failures share the general text
  // below.
  if (read.error == JsonReadError::TooDeep) return Result::Fail("bundle manifest is " + read.message);
  const ordered_json& root = read.value;
  if (!read || !root.is_object()) return Result::Fail("bundle manifest is not a JSON object");
  std::string format;
  if (!GetText(root, "format", format) || format != kBundleFormat)
    return Result::Fail("bundle manifest has no \"format\": \"" + std::string(kBundleFormat) + "\"");
  auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer() || version->get<int64_t>() != kBundleVersion)
    return Result::Fail("bundle manifest has an unsupported version");

  BundleManifest out;
  if (!GetText(root, "name", out.name)) return Result::Fail("bundle manifest has no name");
  auto assets = root.find("assets");
  if (assets == root.end() || !assets->is_array())
    return Result::Fail("bundle manifest has no \"assets\" list");
  std::set<std::string> names;
  for (const auto& a : *assets) {
    if (!a.is_object()) return Result::Fail("a bundle asset is not an object");
    BundleAssetEntry e;
    if (!GetText(a, "name", e.name)) return Result::Fail("a bundle asset has no name");
    // Asset names are the lookup key within a bundle, so the comparison is exact and a second use
    // fails the whole manifest.
    if (!names.insert(e.name).second) return Result::Fail("bundle asset " + e.name + " is listed twice");
    std::string type;
    // A missing type and an unknown one both end as nullopt. A bundle inside a bundle is refused
    // as well.
    auto parsed = GetText(a, "type", type) ? ResourceTypeFromName(type) : std::nullopt;
    if (!parsed || *parsed == ResourceType::Bundle)
      return Result::Fail("bundle asset " + e.name + " has no valid type");
    e.type = *parsed;
    // A scene stands for a scene registered in the engine and has no archive entry; the other
    // types must name one.
    if (e.type == ResourceType::Scene) {
      if (!GetText(a, "scene", e.scene)) return Result::Fail("scene " + e.name + " names no engine scene");
    } else if (!GetText(a, "file", e.file)) {
      return Result::Fail("bundle asset " + e.name + " names no archive entry");
    }
    if (e.type == ResourceType::Sprite && !ParseRect(a, e.rect))
      return Result::Fail("sprite " + e.name + " has no valid rect");
    if (e.type == ResourceType::SpriteAtlas) {
      auto sprites = a.find("sprites");
      if (sprites == a.end() || !sprites->is_array())
        return Result::Fail("atlas " + e.name + " has no sprites");
      // Made anew for each atlas: two atlases may both have a sprite "a", one atlas may not.
      std::set<std::string> spriteNames;
      for (const auto& s : *sprites) {
        BundleSpriteEntry se;
        if (!s.is_object() || !GetText(s, "name", se.name) || !ParseRect(s, se.rect))
          return Result::Fail("atlas " + e.name + " has a sprite without a name or a valid rect");
        if (!spriteNames.insert(se.name).second)
          return Result::Fail("atlas " + e.name + " lists sprite " + se.name + " twice");
        e.sprites.push_back(std::move(se));
      }
    }
    out.assets.push_back(std::move(e));
  }
  return Result::Ok(std::move(out));
}

// Writes only the fields that belong to each type, so a parsed copy equals the original only if
// the unused fields were left at their defaults. Nothing is validated here: an empty name is
// written, and ParseBundleManifest then refuses it.
std::string WriteBundleManifest(const BundleManifest& manifest) {
  ordered_json root;
  root["format"] = kBundleFormat;
  root["version"] = kBundleVersion;
  root["name"] = manifest.name;
  root["assets"] = ordered_json::array();
  for (const auto& e : manifest.assets) {
    ordered_json a;
    a["name"] = e.name;
    a["type"] = ResourceTypeName(e.type);
    if (e.type == ResourceType::Scene) {
      a["scene"] = e.scene;
    } else {
      a["file"] = e.file;
    }
    if (e.type == ResourceType::Sprite) a["rect"] = RectJson(e.rect);
    if (e.type == ResourceType::SpriteAtlas) {
      a["sprites"] = ordered_json::array();
      for (const auto& s : e.sprites) a["sprites"].push_back({{"name", s.name}, {"rect", RectJson(s.rect)}});
    }
    root["assets"].push_back(std::move(a));
  }
  // Two-space indent with non-ASCII text kept as UTF-8. The replace handler substitutes invalid
  // UTF-8, where the default handler would throw.
  return root.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace engine

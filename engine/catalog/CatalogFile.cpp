/*
 * Reads catalog text into a CatalogFile, writes it back, and holds the rules for bundle names and
 * locations that other catalog code shares. Parsing settles the header fields first, then the
 * bundles, then the assets, because an asset may only name a bundle already collected. The first
 * broken rule ends the parse with an error text and no partial result. The writer produces the
 * same fields in a fixed order for the parser to read.
 */
#include "engine/catalog/CatalogFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/catalog/Digest.h"
#include "engine/core/BoundedJson.h"

namespace engine {
namespace {

using nlohmann::ordered_json;
using Fail = Outcome<CatalogFile>;

// True for an empty text as well; callers that need content test for it themselves. This differs
// from the function of the same name in BundleManifest.cpp.
bool GetText(const ordered_json& obj, const char* field, std::string& out) {
  auto it = obj.find(field);
  if (it == obj.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The JSON type decides the kind of key: 7 becomes a number key and "7" a text key, while 7.0 is
// refused because it is not an integer in JSON terms here.
Outcome<CatalogKey> ParseKey(const ordered_json& k) {
  if (k.is_string()) {
    auto text = k.get<std::string>();
    if (text.empty()) return Outcome<CatalogKey>::Fail("a key is the empty text");
    return Outcome<CatalogKey>::Ok(CatalogKey(std::move(text)));
  }
  if (k.is_number_integer()) return Outcome<CatalogKey>::Ok(CatalogKey(k.get<int64_t>()));
  return Outcome<CatalogKey>::Fail("a key is neither a text nor an integer");
}

// Keeps the kind of the key, so that ParseKey reads back what was written.
ordered_json KeyJson(const CatalogKey& k) {
  return k.IsText() ? ordered_json(k.Text()) : ordered_json(k.Number());
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char c) { return std::tolower(static_cast<unsigned char>(c)) == p; });
}

// Longer locations than this are no address or path anyone writes.
constexpr size_t kMaxLocationBytes = 4096;

}  // namespace

bool IsBundleName(std::string_view name) {
  constexpr std::string_view kSuffix = ".bundle";
  // The size test is strict, so ".bundle" alone fails and "a.bundle" passes; it also makes name[0]
  // valid. Both slashes are refused on every platform, since the same catalog may be read on
  // another one.
  return name.size() > kSuffix.size() && name.size() <= 255 && name.ends_with(kSuffix) && name[0] != '.' &&
         name.find_first_of("/\\") == std::string_view::npos && !HasControlCharacter(name);
}

bool IsRemoteAddress(std::string_view location) {
  return StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://");
}

bool IsLocalBundlePath(std::string_view location) {
  if (location.empty() || HasControlCharacter(location)) return false;
  std::filesystem::path p(location);
  // On Windows "C:x.bundle" is not absolute yet has a root name, hence both tests.
  if (p.is_absolute() || p.has_root_name()) return false;
  // Compares whole path parts: "a/../b.bundle" is refused, "a..b/c.bundle" is allowed.
  return std::none_of(p.begin(), p.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

// Size and depth are bounded while reading, before the structure is looked at. Unknown fields are
// ignored. Messages pass names from the file through EchoText instead of quoting them raw.
Outcome<CatalogFile> ParseCatalogFile(std::string_view bytes) {
  auto read = ReadBoundedJson<ordered_json>(bytes, {kMaxCatalogBytes, kMaxCatalogDepth});
  if (read.error == JsonReadError::TooLarge) return Fail::Fail("catalog file is too large");
  if (read.error == JsonReadError::TooDeep) return Fail::Fail("catalog file is " + read.message);
  if (!read) return Fail::Fail("catalog file is not valid JSON");
  const ordered_json& root = read.value;
  if (!root.is_object()) return Fail::Fail("catalog file is not a JSON object");

  std::string format;
  if (!GetText(root, "format", format) || format != kCatalogFormat)
    return Fail::Fail("catalog file has no \"format\": \"" + std::string(kCatalogFormat) + "\"");
  auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer() || version->get<int64_t>() != kCatalogVersion)
    return Fail::Fail("catalog file has an unsupported version");

  CatalogFile out;
  if (!GetText(root, "id", out.id) || out.id.empty()) return Fail::Fail("catalog file has no id");
  // Optional, and 0 when absent. A null is refused here, unlike for "remote" below.
  if (auto release = root.find("release"); release != root.end()) {
    if (!release->is_number_integer() || release->get<int64_t>() < 0)
      return Fail::Fail("catalog \"release\" is not a non-negative integer");
    out.release = release->get<int64_t>();
  }

  // Absent and null both mean no remote side. If present, both texts are needed, as one is of no
  // use without the other.
  if (auto remote = root.find("remote"); remote != root.end() && !remote->is_null()) {
    CatalogRemote r;
    if (!remote->is_object() || !GetText(*remote, "catalog", r.catalog) ||
        !GetText(*remote, "hash", r.hash) || r.catalog.empty() || r.hash.empty())
      return Fail::Fail("catalog \"remote\" needs the texts \"catalog\" and \"hash\"");
    out.remote = std::move(r);
  }

  auto bundles = root.find("bundles");
  if (bundles == root.end() || !bundles->is_array())
    return Fail::Fail("catalog file has no \"bundles\" list");
  std::set<std::string> bundleNames;
  for (const auto& b : *bundles) {
    if (!b.is_object()) return Fail::Fail("a bundle entry is not an object");
    CatalogBundle bundle;
    if (!GetText(b, "name", bundle.name) || bundle.name.empty()) return Fail::Fail("a bundle has no name");
    const std::string name = EchoText(bundle.name);
    if (!IsBundleName(bundle.name))
      return Fail::Fail("bundle " + name + ": a bundle name is a plain file name ending in \".bundle\"");
    if (!GetText(b, "location", bundle.location) || bundle.location.empty())
      return Fail::Fail("bundle " + name + " has no location");
    // 4096 bytes pass and 4097 do not. The message leaves the location itself out.
    if (bundle.location.size() > kMaxLocationBytes || HasControlCharacter(bundle.location))
      return Fail::Fail("bundle " + name + " has a location with control characters or of more than " +
                        std::to_string(kMaxLocationBytes) + " bytes");
    auto size = b.find("size");
    // Zero is accepted. BundleStore later compares this number with the real byte count.
    if (size == b.end() || !size->is_number_integer() || size->get<int64_t>() < 0)
      return Fail::Fail("bundle " + name + " has no valid size");
    bundle.size = size->get<int64_t>();
    // The form matters beyond comparison: BundleStore builds the cache file name from this text.
    if (!GetText(b, "sha256", bundle.sha256) || !IsSha256Hex(bundle.sha256))
      return Fail::Fail("bundle " + name + " has no valid sha256");
    if (!bundleNames.insert(bundle.name).second) return Fail::Fail("bundle " + name + " is listed twice");
    out.bundles.push_back(std::move(bundle));
  }

  auto assets = root.find("assets");
  if (assets == root.end() || !assets->is_array()) return Fail::Fail("catalog file has no \"assets\" list");
  for (const auto& a : *assets) {
    if (!a.is_object()) return Fail::Fail("an asset entry is not an object");
    CatalogAsset asset;
    if (!GetText(a, "name", asset.name) || asset.name.empty()) return Fail::Fail("an asset has no name");
    const std::string name = EchoText(asset.name);
    std::string type;
    auto parsedType = GetText(a, "type", type) ? ResourceTypeFromName(type) : std::nullopt;
    // Bundles have their own list, so an asset entry of that type is refused like an unknown one.
    if (!parsedType || *parsedType == ResourceType::Bundle)
      return Fail::Fail("asset " + name + " has no valid type");
    asset.type = *parsedType;
    // An exact match against the names gathered above, which is why the bundle loop must run
    // first.
    if (!GetText(a, "bundle", asset.bundle) || !bundleNames.count(asset.bundle))
      return Fail::Fail("asset " + name + " names no listed bundle");
    auto keys = a.find("keys");
    // At least one key is required because the first serves as the primary key. The loop below
    // keeps the file's order for the same reason. Keys repeated between assets are not refused: a
    // shared key is a label.
    if (keys == a.end() || !keys->is_array() || keys->empty())
      return Fail::Fail("asset " + name + " has no keys");
    for (const auto& k : *keys) {
      auto key = ParseKey(k);
      if (!key) return Fail::Fail("asset " + name + ": " + key.Error());
      asset.keys.push_back(std::move(key).Value());
    }
    out.assets.push_back(std::move(asset));
  }
  return Fail::Ok(std::move(out));
}

// The bytes depend on the order of the fields set here and of the lists in the catalog, so
// reordering either changes the text and with it any signature over it. Values are written as
// given, without the parser's checks.
std::string WriteCatalogFile(const CatalogFile& catalog) {
  ordered_json root;
  root["format"] = kCatalogFormat;
  root["version"] = kCatalogVersion;
  root["id"] = catalog.id;
  // Written even when 0, while "remote" is left out if unset.
  root["release"] = catalog.release;
  if (catalog.remote) root["remote"] = {{"catalog", catalog.remote->catalog}, {"hash", catalog.remote->hash}};
  root["bundles"] = ordered_json::array();
  for (const auto& b : catalog.bundles)
    root["bundles"].push_back(
        {{"name", b.name}, {"location", b.location}, {"size", b.size}, {"sha256", b.sha256}});
  root["assets"] = ordered_json::array();
  for (const auto& a : catalog.assets) {
    ordered_json keys = ordered_json::array();
    for (const auto& k : a.keys) keys.push_back(KeyJson(k));
    // A list of pairs that each start with a text becomes a JSON object, with its fields in the
    // order given.
    root["assets"].push_back(
        {{"name", a.name}, {"type", ResourceTypeName(a.type)}, {"bundle", a.bundle}, {"keys", keys}});
  }
  // Indent, unescaped UTF-8 and the final newline are all part of the canonical bytes. Invalid
  // UTF-8 is replaced instead of throwing, so such text does not read back unchanged.
  return root.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace engine

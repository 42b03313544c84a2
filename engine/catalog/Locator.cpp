/*
 * Turns a parsed catalog into tables that answer which locations a key names. Build expands
 * placeholders, creates the bundle locations, then the asset locations that depend on them, and
 * Locate reads the result. Bundles must come first because each asset finds its bundle by name. A
 * failure returns before the partly filled locator is handed out.
 */
#include "engine/catalog/Locator.h"

#include <cctype>
#include <map>

#include "engine/core/BoundedJson.h"

namespace engine {
namespace {

// The cast matters because isalnum is undefined for negative char values, which bytes outside
// ASCII can have.
bool IsVariableChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

}  // namespace

Outcome<std::string> ExpandVariables(const std::string& text, const VariableLookup& lookup) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      size_t end = i + 1;
      while (end < text.size() && IsVariableChar(text[end])) ++end;
      // Needs a closing brace and at least one name character, so "{}" and "{a b}" are copied as
      // plain text.
      if (end < text.size() && text[end] == '}' && end > i + 1) {
        std::string name = text.substr(i + 1, end - i - 1);
        // An empty lookup is treated as knowing no names; calling it would throw.
        auto value = lookup ? lookup(name) : std::nullopt;
        if (!value)
          return Outcome<std::string>::Fail("unknown placeholder {" + name + "} in " + EchoText(text, 256));
        out += *value;
        // Continues after the closing brace without scanning the value again, so braces inside a
        // value stay literal. With Base set to "cdn", "{Base}/x" becomes "cdn/x" and i moves from
        // 0 to 6.
        i = end + 1;
        continue;
      }
    }
    // Copies just one character, so in "{{Name}" the first brace is kept and the second still
    // opens a placeholder.
    out.push_back(text[i++]);
  }
  return Outcome<std::string>::Ok(std::move(out));
}

Outcome<std::shared_ptr<Locator>> Locator::Build(const CatalogFile& file, const VariableLookup& lookup) {
  using Result = Outcome<std::shared_ptr<Locator>>;
  auto locator = std::make_shared<Locator>();
  locator->id_ = file.id;
  locator->release_ = file.release;
  if (file.remote) {
    auto catalog = ExpandVariables(file.remote->catalog, lookup);
    if (!catalog) return Result::Fail(catalog.Error());
    auto hash = ExpandVariables(file.remote->hash, lookup);
    if (!hash) return Result::Fail(hash.Error());
    locator->remote_ = CatalogRemote{catalog.Value(), hash.Value()};
  }

  // Keys are listed when first seen, which keeps them unique and in order. Comparing with the last
  // entry is enough to catch repeats, because all keys of one location are added before the next
  // location's.
  auto addKey = [&](const CatalogKey& key, const LocationPtr& location) {
    auto [it, fresh] = locator->byKey_.try_emplace(key);
    if (fresh) locator->keys_.push_back(key);
    // An asset that repeats a key is still one location under it.
    if (it->second.empty() || it->second.back() != location) it->second.push_back(location);
  };

  std::map<std::string, LocationPtr> bundleByName;
  for (const auto& b : file.bundles) {
    auto address = ExpandVariables(b.location, lookup);
    if (!address) return Result::Fail(address.Error());
    // Checked after expansion, since a variable's value can decide whether the address is remote
    // or local.
    if (!IsRemoteAddress(address.Value()) && !IsLocalBundlePath(address.Value()))
      return Result::Fail("bundle " + EchoText(b.name) + ": the location " + EchoText(address.Value(), 256) +
                          " is neither an http(s) address nor a relative path below the catalog's folder");
    auto data = std::make_shared<BundleSizeData>(BundleSizeData{b.name, b.size, b.sha256});
    auto location = std::make_shared<const Location>(file.id, b.name, address.Value(), ResourceType::Bundle,
                                                     std::vector<LocationPtr>{}, std::move(data));
    bundleByName[b.name] = location;
    locator->bundles_.push_back(location);
    addKey(CatalogKey(b.name), location);
  }
  for (const auto& a : file.assets) {
    auto bundle = bundleByName.find(a.bundle);
    if (bundle == bundleByName.end())
      return Result::Fail("asset " + EchoText(a.name) + " names no listed bundle");
    // The first key becomes the primary key, so an asset must have at least one key before it gets
    // here.
    auto location = std::make_shared<const Location>(file.id, a.keys.front().ToString(), a.name, a.type,
                                                     std::vector<LocationPtr>{bundle->second}, nullptr);
    for (const auto& k : a.keys) addKey(k, location);
  }
  return Result::Ok(std::move(locator));
}

// An unknown key gives an empty list, not an error, the same as a key with no location of the
// wanted type. The caller gets its own copy of the list, sharing the locations.
std::vector<LocationPtr> Locator::Locate(const CatalogKey& key, std::optional<ResourceType> type) const {
  auto it = byKey_.find(key);
  if (it == byKey_.end()) return {};
  if (!type) return it->second;
  std::vector<LocationPtr> out;
  for (const auto& l : it->second)
    if (l->Type() == *type) out.push_back(l);
  return out;
}

}  // namespace engine

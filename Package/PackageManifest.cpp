/*
 * Converts the package manifest between JSON text and memory, and finds the hash listed for a
 * package name. Parse checks the document and fills two version texts and a list of name and hash
 * pairs; Serialize writes the same shape back in list order. A single lookup can scan the list
 * with FindHash, while HashIndex makes many lookups cheap and also tells Serialize whether a name
 * is repeated. Parse accepts any name, so a caller must pass a name through IsPackageFileName
 * before making a path of it.
 */
#include "Package/PackageManifest.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "Package/PackageError.h"
#include "engine/core/BoundedJson.h"

namespace Wrenfel::Package {

namespace {

using Json = nlohmann::ordered_json;

// A missing member and a null one both read as empty text; a value of any other type than string
// is refused.
std::string StringMember(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string())
    throw PackageError(std::string("Packages.manifest: \"") + name + "\" is not a string");
  return it->get<std::string>();
}

}  // namespace

// Walks the list and returns the first match. The pointer leads into PackageHash, so it lasts
// until that list changes. Null means not listed, which differs from a listed name with an empty
// hash.
const std::string* PackageManifest::FindHash(std::string_view packageFileName) const {
  for (const auto& [name, hash] : PackageHash)
    if (name == packageFileName) return &hash;
  return nullptr;
}

// Builds an open-addressing table: each name starts at the slot given by the low bits of its hash
// and moves on one slot at a time, wrapping at the end, until it meets a free slot or itself.
PackageManifest::HashIndex::HashIndex(const std::vector<std::pair<std::string, std::string>>& entries)
    : entries_(&entries) {
  // Keeps every position plus one within the 32 bits of a slot.
  if (entries.size() >= UINT32_MAX / 4) throw std::length_error("too many packages to index");
  // The size stays a power of two, so mask_ can replace a modulo: 100 entries give 256 slots, none
  // give 16. A free slot therefore always remains, and the probe loops, which have no other bound,
  // come to an end.
  std::size_t size = 16;
  while (size < entries.size() * 2) size *= 2;  // at most half full: short probe runs
  slots_.resize(size);
  mask_ = size - 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].first;
    const std::size_t hash = std::hash<std::string_view>{}(name);
    // The high half of the hash is kept in the slot, so most different names are told apart
    // without comparing texts.
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.entry == 0) {
        // Positions are stored plus one, because 0 marks a free slot: the first pair is stored as
        // 1.
        slot = {tag, static_cast<std::uint32_t>(i + 1)};
        break;
      }
      if (slot.hash == tag && entries[slot.entry - 1].first == name) {
        repeats_ = true;  // the first one stays
        break;
      }
    }
  }
}

// Follows the same path as the insertion. Slots are never freed, so the first free one proves that
// the name is not listed.
const std::string* PackageManifest::HashIndex::Find(std::string_view packageFileName) const {
  const std::size_t hash = std::hash<std::string_view>{}(packageFileName);
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.entry == 0) return nullptr;
    const auto& entry = (*entries_)[slot.entry - 1];
    if (slot.hash == tag && entry.first == packageFileName) return &entry.second;
  }
}

// The index points at this manifest's PackageHash and copies nothing: it must not outlive the
// manifest, and must be built again after the list changes.
PackageManifest::HashIndex PackageManifest::IndexHashes() const { return HashIndex(PackageHash); }

const std::string* PackageManifest::Find(const HashIndex& index, std::string_view packageFileName) {
  return index.Find(packageFileName);
}

PackageManifest PackageManifest::Parse(std::string_view json) {
  auto read = engine::ReadBoundedJson<Json>(json, {MaxBytes, MaxDepth});
  if (read.error == engine::JsonReadError::TooLarge || read.error == engine::JsonReadError::TooDeep)
    throw PackageError("Packages.manifest is " + read.message);
  if (!read) throw PackageError("Packages.manifest is not JSON");
  const Json& root = read.value;
  if (!root.is_object()) throw PackageError("Packages.manifest is not a JSON object");

  PackageManifest manifest;
  manifest.AppVersion = StringMember(root, "AppVersion");
  manifest.Version = StringMember(root, "Version");
  auto hashes = root.find("PackageHash");
  if (hashes != root.end() && !hashes->is_null()) {
    if (!hashes->is_object()) throw PackageError("Packages.manifest: \"PackageHash\" is not an object");
    manifest.PackageHash.reserve(hashes->size());
    for (const auto& [name, hash] : hashes->items()) {
      if (!hash.is_string() && !hash.is_null())
        throw PackageError("Packages.manifest: the hash of package \"" + engine::EchoText(name) +
                           "\" is not a string");
      // A null hash keeps its name in the list with an empty text, which no computed MD5 equals.
      manifest.PackageHash.emplace_back(name, hash.is_null() ? std::string() : hash.get<std::string>());
    }
  }
  return manifest;
}

std::string PackageManifest::Serialize() const {
  // Written by hand rather than through a JSON object, whose member lookup walks the members:
  // a set of 100,000 packages took minutes. A text of plain printable ASCII without quotes or
  // backslashes is written as it is, which is what the JSON writer makes of it; any other text
  // is escaped (and checked) by the JSON writer itself.
  auto quote = [](std::string& out, const std::string& text) {
    // Bytes from 0x80 up fail this test whether char is signed or not, so text beyond ASCII goes
    // to the JSON writer.
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
    if (!plain) {
      // dump() adds the quotes itself, and throws on invalid UTF-8.
      out += Json(text).dump();
      return;
    }
    out += '"';
    out += text;
    out += '"';
  };

  // Almost always every name is listed once; a name given twice keeps its first place and takes
  // its last value.
  std::vector<std::pair<const std::string*, const std::string*>> entries;
  entries.reserve(PackageHash.size());
  if (!IndexHashes().HasRepeats()) {
    for (const auto& [name, hash] : PackageHash) entries.emplace_back(&name, &hash);
  } else {
    std::unordered_map<std::string_view, std::size_t> place;  // name -> its entry
    place.reserve(PackageHash.size());
    for (const auto& [name, hash] : PackageHash) {
      // entries.size() is the place a new name is about to take. The pairs a:1, b:2, a:3 leave
      // a:3, b:2.
      auto [at, added] = place.emplace(name, entries.size());
      if (added)
        entries.emplace_back(&name, &hash);
      else
        entries[at->second].second = &hash;
    }
  }

  std::string text = "{\n  \"AppVersion\": ";
  quote(text, AppVersion);
  text += ",\n  \"Version\": ";
  quote(text, Version);
  text += ",\n  \"PackageHash\": ";
  if (entries.empty()) {
    text += "{}";
  } else {
    // Each entry: two quoted texts, ": " and the line's ",\n    ".
    std::size_t bytes = 0;
    // The 12 are four quotes, two for the colon and space, and six for the separator, so a
    // 40-digit name with a 32-digit hash counts 84. Escaped text can need more; the string then
    // simply grows.
    for (const auto& [name, hash] : entries) bytes += name->size() + hash->size() + 12;
    text.reserve(text.size() + bytes + 8);
    text += "{";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      text += i == 0 ? "\n    " : ",\n    ";
      quote(text, *entries[i].first);
      text += ": ";
      quote(text, *entries[i].second);
    }
    text += "\n  }";
  }
  return text + "\n}";
}

// Admits no slash, dot or upper-case letter, so an accepted name is a single path component with
// one spelling.
bool PackageManifest::IsPackageFileName(std::string_view name) {
  return name.size() == 40 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace Wrenfel::Package

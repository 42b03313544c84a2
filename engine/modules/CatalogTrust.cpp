/*
 * Accepts a text asset only if its bytes equal those stored in a bundle that the catalog lists for
 * an asset of the same name. Candidate bundles are collected from the locators, each is mapped to
 * a file, and that file is read afresh and compared by size and digest before it is opened as an
 * archive. One matching candidate is enough; otherwise the reason kept from the last one tried
 * becomes the error. The code holds no state of its own, but the catalog must be initialised
 * first.
 */
#include "engine/modules/CatalogTrust.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/catalog/BundleArchive.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/catalog/Digest.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"

namespace engine::modules::detail {

namespace {

using Result = Outcome<void>;

bool IsRemote(const std::string& id) {
  auto starts = [&](std::string_view scheme) {
    if (id.size() < scheme.size()) return false;
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    for (size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(id[i])) != scheme[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

// Where the catalog keeps a bundle: below the shipped folder for a local one, in the download
// cache under its digest for a remote one.
Outcome<std::filesystem::path> BundlePath(const Location& bundle, const BundleSizeData& data) {
  using Path = Outcome<std::filesystem::path>;
  const CatalogSettings& settings = ContentCatalog::Settings();
  std::string id = ContentCatalog::ResolveInternalId(bundle);
  if (IsRemote(id)) {
    // The digest becomes a file name below, so its form is checked before it is joined to a path.
    if (!IsSha256Hex(data.sha256)) return Path::Fail("bundle " + data.bundleName + " has no valid digest");
    std::filesystem::path cache = settings.cacheFolder.empty()
                                      ? std::filesystem::path(Application::DataFolder()) / "catalog"
                                      : settings.cacheFolder;
    return Path::Ok(cache / "bundles" / (data.sha256 + ".bundle"));
  }
  std::filesystem::path relative(id);
  // An absolute path must be refused here, because joining one with operator/ would discard the
  // shipped folder altogether.
  if (relative.is_absolute() || relative.empty())
    return Path::Fail("bundle " + data.bundleName + " has no local path");
  // Whole path components are compared: "a/../b" is refused even though it would stay inside,
  // while a name such as "a..b" passes.
  for (const auto& part : relative)
    if (part == "..") return Path::Fail("bundle " + data.bundleName + " leaves the shipped folder");
  std::filesystem::path shipped = settings.shippedFolder.empty()
                                      ? std::filesystem::path(Application::ShippedFolder()) / "catalog"
                                      : settings.shippedFolder;
  return Path::Ok(shipped / relative);
}

// The bundle's bytes, when they are exactly those the signed catalog describes.
Outcome<std::string> ReadSignedBundle(const Location& bundle, const BundleSizeData& data) {
  using Bytes = Outcome<std::string>;
  auto path = BundlePath(bundle, data);
  if (!path) return Bytes::Fail(path.Error());
  std::string bytes;
  try {
    bytes = ReadFileText(path.Value());
  } catch (const std::filesystem::filesystem_error& e) {
    if (e.code() == std::errc::no_such_file_or_directory)
      return Bytes::Fail("bundle " + data.bundleName + " is not at " + path.Value().string());
    return Bytes::Fail("bundle " + data.bundleName + " cannot be read");
  }
  // Size is compared first, so a file of the wrong length is never hashed. The digests are
  // compared as text, so their letter case must agree too.
  if (static_cast<int64_t>(bytes.size()) != data.size || Sha256Hex(bytes) != data.sha256)
    return Bytes::Fail("bundle " + data.bundleName + " at " + path.Value().string() +
                       " does not match the signed catalog");
  return Bytes::Ok(std::move(bytes));
}

// The bundle locations the catalogs in use give for a text asset of this name, each bundle once.
std::vector<LocationPtr> BundlesOf(const std::string& assetName) {
  std::vector<LocationPtr> bundles;
  // Bundles count as the same when their digests match, so one reached through several keys or
  // locators is read only once.
  std::set<std::string> seen;
  for (const auto& locator : ContentCatalog::Locators())
    for (const auto& key : locator->Keys())
      for (const auto& location : locator->Locate(key, ResourceType::TextAsset)) {
        if (location->InternalId() != assetName) continue;
        // Dependencies without size data are left out, since there would be nothing to check their
        // bytes against.
        for (const auto& dependency : location->Dependencies())
          if (const auto* data = dependency->SizeData(); data && seen.insert(data->sha256).second)
            bundles.push_back(dependency);
      }
  return bundles;
}

}  // namespace

Outcome<void> VerifyCatalogAsset(const TextAsset& asset) {
  if (!ContentCatalog::IsInitialized())
    return Result::Fail("the content catalog is not initialised, so nothing vouches for its bytes");
  auto bundles = BundlesOf(asset.name);
  if (bundles.empty()) return Result::Fail("the signed content catalog holds no text asset of that name");
  std::string why;
  for (const auto& bundle : bundles) {
    // BundlesOf admits only dependencies that have size data, so this pointer is not null.
    const BundleSizeData& data = *bundle->SizeData();
    auto bytes = ReadSignedBundle(*bundle, data);
    if (!bytes) {
      why = bytes.Error();
      continue;
    }
    // The archive is opened from the very bytes that were just hashed; reading the file a second
    // time could yield other content.
    auto archive = BundleArchive::Open(std::move(bytes).Value());
    if (!archive) {
      why = "bundle " + data.bundleName + ": " + archive.Error();
      continue;
    }
    auto text = archive.Value()->LoadText(asset.name);
    if (!text) {
      why = text.Error();
      continue;
    }
    if (text.Value()->bytes == asset.bytes) return Result::Ok();
    why = "its bytes differ from those of the signed bundle " + data.bundleName;
  }
  // Every pass that does not return sets the reason, and the list is not empty, so there is always
  // a message.
  return Result::Fail(why);
}

}  // namespace engine::modules::detail

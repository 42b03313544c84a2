/*
 * Builds a content release on disk from a content folder. The description is read first, then each
 * bundle is written and recorded in the catalog with its size and digest; the finished catalog
 * text is signed and stored beside the bundles. A failure stops the build and returns only the
 * error, leaving files already written in place.
 */
#include "tools/catalog/ContentBuilder.h"

#include <charconv>
#include <fstream>

#include "engine/catalog/Digest.h"
#include "tools/catalog/BundleWriter.h"
#include "tools/catalog/CatalogSigner.h"
#include "tools/catalog/ContentDescription.h"

namespace catalogtool {
namespace {

using engine::Outcome;

Outcome<void> WriteFile(const std::filesystem::path& path, std::string_view bytes,
                        std::vector<std::filesystem::path>& written) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test flushes the buffer, so a full disk is noticed here. A folder that
  // could not be created shows up the same way, as a stream that did not open.
  out.close();
  if (!out) return Outcome<void>::Fail("cannot write " + path.string());
  written.push_back(path);
  return Outcome<void>::Ok();
}

}  // namespace

// Returns -1 for anything but a plain decimal number that fits int64_t: "42" gives 42, while "",
// "+42", "42a" and an overflowing number give -1. "-0" would parse as 0, hence the separate test
// for the minus sign.
int64_t ParseRelease(std::string_view text) {
  int64_t value = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || text[0] == '-') return -1;
  return value;
}

Outcome<BuildReport> BuildContent(const std::filesystem::path& contentFolder,
                                  const std::filesystem::path& outFolder, std::string_view privateKeyPem,
                                  int64_t release) {
  using Result = Outcome<BuildReport>;
  if (release < 0) return Result::Fail("the release number must not be negative");
  auto description = ReadContentDescription(contentFolder);
  if (!description) return Result::Fail(description.Error());
  const ContentDescription& d = description.Value();

  BuildReport report;
  report.shippedFolder = outFolder / "shipped";
  // One remote bundle or a remote base address is enough to need the remote folder. This also
  // means remoteFolder is set whenever the loop below meets a remote bundle.
  bool anyRemote = d.remoteBase.has_value();
  for (const auto& b : d.bundles) anyRemote = anyRemote || b.remote;
  if (anyRemote) report.remoteFolder = outFolder / "remote";

  engine::CatalogFile& catalog = report.catalog;
  catalog.id = d.id;
  catalog.release = release;
  if (d.remoteBase)
    catalog.remote = engine::CatalogRemote{*d.remoteBase + "/" + std::string(engine::kCatalogFileName),
                                           *d.remoteBase + "/" + std::string(engine::kCatalogHashFileName)};

  for (const auto& b : d.bundles) {
    auto bytes = WriteBundle(b, contentFolder);
    if (!bytes) return Result::Fail(bytes.Error());
    engine::CatalogBundle entry;
    entry.name = b.name;
    // An explicit location wins; otherwise a remote bundle gets the base address plus its name,
    // and a shipped one just its name. With base B, the remote bundle "a" becomes "B/a".
    entry.location = b.location ? *b.location : (b.remote ? *d.remoteBase + "/" + b.name : b.name);
    entry.size = static_cast<int64_t>(bytes.Value().size());
    // Size and digest come from the same bytes that are written below, so the catalog entry
    // matches the file.
    entry.sha256 = engine::Sha256Hex(bytes.Value());
    auto folder = b.remote ? report.remoteFolder : report.shippedFolder;
    if (auto w = WriteFile(folder / b.name, bytes.Value(), report.written); !w)
      return Result::Fail(w.Error());
    catalog.bundles.push_back(std::move(entry));
    for (const auto& a : b.assets)
      catalog.assets.push_back(engine::CatalogAsset{a.name, a.type, b.name, a.keys});
  }

  // This one string is signed, written and hashed. Serialising the catalog again for one of those
  // steps would risk bytes the signature does not match.
  std::string text = engine::WriteCatalogFile(catalog);
  auto signature = SignCatalog(privateKeyPem, text);
  if (!signature) return Result::Fail(signature.Error());
  std::string catalogName(engine::kCatalogFileName);
  std::string signatureName = catalogName + std::string(engine::kSignatureSuffix);
  std::vector<std::filesystem::path> folders{report.shippedFolder};
  if (anyRemote) folders.push_back(report.remoteFolder);
  // Runs after all bundles are written, so a bundle that fails leaves no new catalog naming it.
  // Both folders get the same catalog and signature.
  for (const auto& folder : folders) {
    if (auto w = WriteFile(folder / catalogName, text, report.written); !w) return Result::Fail(w.Error());
    if (auto w = WriteFile(folder / signatureName, signature.Value(), report.written); !w)
      return Result::Fail(w.Error());
  }
  // Only the remote folder gets the hash file, whose address was put in catalog.remote when a base
  // is set.
  if (anyRemote) {
    if (auto w = WriteFile(report.remoteFolder / std::string(engine::kCatalogHashFileName),
                           engine::Sha256Hex(text) + "\n", report.written);
        !w)
      return Result::Fail(w.Error());
  }
  return Result::Ok(std::move(report));
}

}  // namespace catalogtool

/*
 * Builds a bundle as a zip archive wholly in memory and returns its bytes. The assets are walked
 * first, reading their files and filling in the manifest; the manifest is then added as the first
 * entry and the collected files follow. Errors travel back as failed Outcomes with the asset or
 * bundle name put in front at several steps. The archive wrapper takes entries until it is
 * finished, which can be done once.
 */
#include "tools/catalog/BundleWriter.h"

#include <zip.h>

#include <cstdio>
#include <deque>

#include "engine/catalog/BundleManifest.h"
#include "engine/core/Files.h"

namespace catalogtool {
namespace {

using engine::Outcome;

// 2020-01-01 00:00:00 UTC: every entry gets this time, so builds do not depend on the clock.
constexpr time_t kEntryTime = 1577836800;

Outcome<std::string> ReadFile(const std::filesystem::path& path) {
  try {
    return Outcome<std::string>::Ok(engine::ReadFileText(path));
  } catch (const std::filesystem::filesystem_error&) {
    return Outcome<std::string>::Fail("cannot read " + path.string());
  }
}

// The caller must make sure that at + 3 is inside b. The cast to uint8_t stops a byte of 0x80 or
// more from being sign-extended; bytes 00 00 01 00 give 256.
uint32_t BigEndian32(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// Holds the in-memory archive while it is written; zip_close hands the bytes to the source.
class MemoryZip {
 public:
  MemoryZip() {
    zip_error_init(&error_);
    source_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
    if (source_) archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error_);
    // An opened archive owns the source and releases it on close or discard. The extra reference
    // keeps the written bytes readable in Finish; the destructor drops it. When opening fails, the
    // source is still ours and the same call frees it.
    if (archive_) zip_source_keep(source_);
  }
  ~MemoryZip() {
    // Reached when Finish did not run or zip_close failed; discarding drops the pending entries.
    // payloads_ is destroyed after this body, so the buffers are still alive here.
    if (archive_) zip_discard(archive_);
    if (source_) zip_source_free(source_);
    zip_error_fini(&error_);
  }
  bool Ok() const { return archive_ != nullptr; }

  Outcome<void> Add(const std::string& name, std::string bytes) {
    // The zip source only points at these bytes, and they are read at zip_close. A deque does not
    // move its elements on push_back; a growing vector would, and short strings stored inline
    // would change address.
    payloads_.push_back(std::move(bytes));
    const std::string& data = payloads_.back();
    zip_source_t* src = zip_source_buffer(archive_, data.data(), data.size(), 0);
    if (!src) return Outcome<void>::Fail(zip_strerror(archive_));
    zip_int64_t index = zip_file_add(archive_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes over src only on success, so a failed call leaves it to be freed here.
      zip_source_free(src);
      return Outcome<void>::Fail(zip_strerror(archive_));
    }
    auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, i, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive_, i, kEntryTime, 0) != 0 ||
        zip_file_set_external_attributes(archive_, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0)
      return Outcome<void>::Fail(zip_strerror(archive_));
    return Outcome<void>::Ok();
  }

  Outcome<std::string> Finish() {
    if (zip_close(archive_) != 0) return Outcome<std::string>::Fail(zip_strerror(archive_));
    // zip_close has freed the archive, so the destructor must not discard it again. After a failed
    // close the pointer stays set and the destructor cleans up.
    archive_ = nullptr;
    std::string out;
    if (zip_source_open(source_) != 0) return Outcome<std::string>::Fail("cannot read the written archive");
    zip_source_seek(source_, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(source_);
    zip_source_seek(source_, 0, SEEK_SET);
    out.resize(static_cast<size_t>(size < 0 ? 0 : size));
    zip_int64_t got = zip_source_read(source_, out.data(), out.size());
    zip_source_close(source_);
    // Also catches a failed zip_source_tell: size is then -1, while an empty read gives 0.
    if (got != size) return Outcome<std::string>::Fail("cannot read the written archive");
    return Outcome<std::string>::Ok(std::move(out));
  }

 private:
  zip_error_t error_;
  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  std::deque<std::string> payloads_;  // must outlive zip_close
};

}  // namespace

Outcome<engine::SpriteRect> PngBounds(std::string_view bytes) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // 24 bytes cover the 8-byte signature, the chunk length, the type at 12, the width at 16 and the
  // height at 20, so the reads below stay in range.
  if (bytes.size() < 24 || bytes.substr(0, 8) != std::string_view(kSignature, 8) ||
      bytes.substr(12, 4) != "IHDR")
    return Outcome<engine::SpriteRect>::Fail("not a PNG image");
  uint32_t w = BigEndian32(bytes, 16), h = BigEndian32(bytes, 20);
  // The limit keeps both sides within int for the casts below.
  if (w > (1u << 30) || h > (1u << 30)) return Outcome<engine::SpriteRect>::Fail("PNG image is too large");
  return Outcome<engine::SpriteRect>::Ok({0, 0, static_cast<int>(w), static_cast<int>(h)});
}

Outcome<std::string> WriteBundle(const BundleDescription& bundle,
                                 const std::filesystem::path& contentFolder) {
  using Result = Outcome<std::string>;
  engine::BundleManifest manifest;
  manifest.name = bundle.name;
  std::vector<std::pair<std::string, std::string>> entries;
  for (size_t i = 0; i < bundle.assets.size(); ++i) {
    const auto& a = bundle.assets[i];
    engine::BundleAssetEntry e;
    e.name = a.name;
    e.type = a.type;
    // A scene is carried inside the manifest and adds no file to the archive.
    if (a.type == engine::ResourceType::Scene) {
      e.scene = a.scene;
    } else {
      auto bytes = ReadFile(contentFolder / a.file);
      if (!bytes) return Result::Fail("asset " + a.name + ": " + bytes.Error());
      // The number is the position among all assets, scenes included: sprite, scene, sprite gives
      // assets/0 and assets/2. Assets sharing a source file still get separate entry names.
      e.file = "assets/" + std::to_string(i) + std::filesystem::path(a.file).extension().string();
      if (a.type == engine::ResourceType::Sprite) {
        if (a.rect) {
          e.rect = *a.rect;
        } else {
          // Without a rect the sprite covers the whole image, so its file must then be a PNG. The
          // bytes are inspected before they are moved into entries.
          auto bounds = PngBounds(bytes.Value());
          if (!bounds)
            return Result::Fail("sprite " + a.name + " has no rect and " + a.file + " is " + bounds.Error());
          e.rect = bounds.Value();
        }
      }
      for (const auto& [name, rect] : a.sprites) e.sprites.push_back({name, rect});
      entries.emplace_back(e.file, std::move(bytes).Value());
    }
    manifest.assets.push_back(std::move(e));
  }

  MemoryZip zip;
  if (!zip.Ok()) return Result::Fail("cannot start the archive of " + bundle.name);
  if (auto r = zip.Add(std::string(engine::kBundleManifestName), engine::WriteBundleManifest(manifest)); !r)
    return Result::Fail(bundle.name + ": " + r.Error());
  for (auto& [name, bytes] : entries)
    if (auto r = zip.Add(name, std::move(bytes)); !r) return Result::Fail(bundle.name + ": " + r.Error());
  return zip.Finish();
}

}  // namespace catalogtool

/*
 * Serves assets from a zip archive held in memory. Open checks the archive, parses its manifest
 * and confirms that the entries it names exist; the loads depend on that manifest. A load resolves
 * the asset's name and type with FindTyped, reads the entry through ReadEntry and ReadIndex, and
 * wraps the bytes in a new shared object. Nothing is cached, so loading an asset twice reads it
 * twice, and the results own their bytes and can outlive the archive. Failures travel back as
 * Outcome values, with the bundle and entry named along the way.
 */
#include "engine/catalog/BundleArchive.h"

#include <zip.h>

namespace engine {
namespace {

struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The manifest is a small table; a huge one is a damaged or hostile archive.
constexpr size_t kMaxManifestBytes = 16u << 20;

// Reads a whole entry into a string. The recorded size is compared with the limit before the
// buffer is allocated, so an oversized entry costs no memory.
Outcome<std::string> ReadIndex(zip_t* archive, zip_int64_t index, size_t limit) {
  using Result = Outcome<std::string>;
  zip_stat_t st;
  zip_stat_init(&st);
  // libzip flags which fields it filled in; st.size means nothing unless ZIP_STAT_SIZE is set.
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return Result::Fail("cannot read the size of an archive entry");
  if (st.size > limit)
    return Result::Fail(std::string("archive entry ") + (st.name ? st.name : "") + " is too large");
  std::unique_ptr<zip_file_t, ZipFileClose> file(
      zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file) return Result::Fail(std::string("cannot open archive entry: ") + zip_strerror(archive));
  std::string out(static_cast<size_t>(st.size), '\0');
  size_t got = 0;
  // zip_fread may deliver less than was asked for, so reading goes on until the buffer is full or
  // the data ends.
  while (got < out.size()) {
    zip_int64_t n = zip_fread(file.get(), out.data() + got, out.size() - got);
    if (n < 0) return Result::Fail(std::string("archive entry is damaged: ") + zip_file_strerror(file.get()));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != out.size()) return Result::Fail("archive entry is shorter than its recorded size");
  // Reading one byte past the end makes libzip check the entry's CRC.
  char extra;
  // Zero is the one good answer: a negative result is a failed check, and 1 means the entry holds
  // more data than its recorded size. For an empty entry this is the sole read.
  if (zip_fread(file.get(), &extra, 1) != 0)
    return Result::Fail(std::string("archive entry is damaged: ") + zip_file_strerror(file.get()));
  return Result::Ok(std::move(out));
}

}  // namespace

// Discarding closes the archive without writing. It runs before the members are destroyed, so
// bytes_ is still there while libzip lets go of it. archive_ is null when Open failed early.
BundleArchive::~BundleArchive() {
  if (archive_) zip_discard(archive_);
}

Outcome<std::shared_ptr<BundleArchive>> BundleArchive::Open(std::string bytes) {
  using Result = Outcome<std::shared_ptr<BundleArchive>>;
  std::shared_ptr<BundleArchive> bundle(new BundleArchive());
  // libzip reads from this buffer for as long as the archive is open, so the bytes must move into
  // their final place before the source is made, and bytes_ must not change afterwards.
  bundle->bytes_ = std::move(bytes);

  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which belongs to bytes_.
  zip_source_t* source = zip_source_buffer_create(bundle->bytes_.data(), bundle->bytes_.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return Result::Fail("cannot read the bundle's bytes");
  }
  // ZIP_CHECKCONS adds consistency checks on the archive's structure. On success the archive takes
  // over the source; on failure it still belongs to this method, which is why the branch below
  // frees it.
  bundle->archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!bundle->archive_) {
    // Copied before zip_error_fini, which releases the text the error holds.
    std::string why = zip_error_strerror(&error);
    zip_source_free(source);
    zip_error_fini(&error);
    return Result::Fail("bundle is not a readable archive: " + why);
  }
  zip_error_fini(&error);

  zip_int64_t manifestIndex = zip_name_locate(bundle->archive_, std::string(kBundleManifestName).c_str(), 0);
  if (manifestIndex < 0) return Result::Fail("bundle has no " + std::string(kBundleManifestName));
  auto manifestBytes = ReadIndex(bundle->archive_, manifestIndex, kMaxManifestBytes);
  if (!manifestBytes) return Result::Fail("bundle manifest: " + manifestBytes.Error());
  auto manifest = ParseBundleManifest(manifestBytes.Value());
  if (!manifest) return Result::Fail(manifest.Error());
  bundle->manifest_ = std::move(manifest).Value();
  // Checking the entries now makes an incomplete bundle fail on opening instead of at some later
  // load. Scenes are exempt because SceneName answers from the manifest and reads no entry.
  for (const auto& a : bundle->manifest_.assets) {
    if (a.type != ResourceType::Scene && zip_name_locate(bundle->archive_, a.file.c_str(), 0) < 0)
      return Result::Fail("bundle " + bundle->manifest_.name + " lacks the entry " + a.file + " of asset " +
                          a.name);
  }
  return Result::Ok(std::move(bundle));
}

// The pointer leads into manifest_ and is valid as long as this archive lives. Names are compared
// exactly, and the first match wins if a name occurs twice.
const BundleAssetEntry* BundleArchive::Find(std::string_view assetName) const {
  for (const auto& a : manifest_.assets)
    if (a.name == assetName) return &a;
  return nullptr;
}

// Though const, this works on the shared zip_t, which libzip does not allow two threads to use at
// the same time.
Outcome<std::string> BundleArchive::ReadEntry(std::string_view entryName) const {
  zip_int64_t index = zip_name_locate(archive_, std::string(entryName).c_str(), 0);
  if (index < 0)
    return Outcome<std::string>::Fail("bundle " + Name() + " has no entry " + std::string(entryName));
  auto out = ReadIndex(archive_, index, kMaxBundleEntryBytes);
  if (!out)
    return Outcome<std::string>::Fail("bundle " + Name() + ", " + std::string(entryName) + ": " +
                                      out.Error());
  return out;
}

// Keeps an unknown name apart from a name of another type, so that the error tells a caller which
// of the two mistakes was made.
Outcome<const BundleAssetEntry*> BundleArchive::FindTyped(std::string_view assetName,
                                                          ResourceType type) const {
  using Result = Outcome<const BundleAssetEntry*>;
  const BundleAssetEntry* entry = Find(assetName);
  if (!entry) return Result::Fail("bundle " + Name() + " has no asset " + std::string(assetName));
  if (entry->type != type)
    return Result::Fail("asset " + std::string(assetName) + " of bundle " + Name() + " is a " +
                        ResourceTypeName(entry->type) + ", not a " + ResourceTypeName(type));
  return Result::Ok(entry);
}

// Shared by sprites and atlases: the texture takes the asset's name, and each call makes a
// separate Texture.
Outcome<std::shared_ptr<const Texture>> BundleArchive::ReadTexture(const BundleAssetEntry& entry) const {
  auto bytes = ReadEntry(entry.file);
  if (!bytes) return Outcome<std::shared_ptr<const Texture>>::Fail(bytes.Error());
  return Outcome<std::shared_ptr<const Texture>>::Ok(
      std::make_shared<const Texture>(Texture{entry.name, std::move(bytes).Value()}));
}

Outcome<std::shared_ptr<const TextAsset>> BundleArchive::LoadText(std::string_view assetName) const {
  using Result = Outcome<std::shared_ptr<const TextAsset>>;
  auto entry = FindTyped(assetName, ResourceType::TextAsset);
  if (!entry) return Result::Fail(entry.Error());
  auto bytes = ReadEntry(entry.Value()->file);
  if (!bytes) return Result::Fail(bytes.Error());
  return Result::Ok(
      std::make_shared<const TextAsset>(TextAsset{entry.Value()->name, std::move(bytes).Value()}));
}

// The sprite's image is its own entry, and the rectangle comes straight from the manifest.
Outcome<std::shared_ptr<const Sprite>> BundleArchive::LoadSprite(std::string_view assetName) const {
  using Result = Outcome<std::shared_ptr<const Sprite>>;
  auto entry = FindTyped(assetName, ResourceType::Sprite);
  if (!entry) return Result::Fail(entry.Error());
  auto texture = ReadTexture(*entry.Value());
  if (!texture) return Result::Fail(texture.Error());
  return Result::Ok(
      std::make_shared<const Sprite>(Sprite{entry.Value()->name, entry.Value()->rect, texture.Value()}));
}

Outcome<std::shared_ptr<const SpriteAtlas>> BundleArchive::LoadAtlas(std::string_view assetName) const {
  using Result = Outcome<std::shared_ptr<const SpriteAtlas>>;
  auto entry = FindTyped(assetName, ResourceType::SpriteAtlas);
  if (!entry) return Result::Fail(entry.Error());
  auto texture = ReadTexture(*entry.Value());
  if (!texture) return Result::Fail(texture.Error());
  auto atlas = std::make_shared<SpriteAtlas>();
  atlas->name = entry.Value()->name;
  atlas->texture = texture.Value();
  // Sprites point to the atlas's texture instead of copying it: an atlas of three sprites holds
  // the image bytes once, and a sprite kept after the atlas is released keeps them alive.
  for (const auto& s : entry.Value()->sprites)
    atlas->sprites.push_back(std::make_shared<const Sprite>(Sprite{s.name, s.rect, atlas->texture}));
  return Result::Ok(std::move(atlas));
}

// Returns the manifest's scene field, which may differ from the asset name it was looked up by.
Outcome<std::string> BundleArchive::SceneName(std::string_view assetName) const {
  auto entry = FindTyped(assetName, ResourceType::Scene);
  if (!entry) return Outcome<std::string>::Fail(entry.Error());
  return Outcome<std::string>::Ok(entry.Value()->scene);
}

}  // namespace engine

/*
 * Builds a package layout: logical files spread over enciphered zip archives, with a manifest and
 * the manifest's hash beside them. WriteLayout (bytes in memory) and PackFolder (files on disk)
 * both make a list of Items and hand it to Write, which names, groups, zips, enciphers and stores
 * them. One salt, made from the options, goes into the entry names, the package names and the
 * cipher keys, so all three change with it. Failures detected here are thrown as PackError, and
 * packages written before one stay on disk.
 */
#include "tools/pack/PackWriter.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <variant>

#include "Crypto/RC4.h"
#include "Package/PathHash.h"
#include "Utility/Hash.h"
#include "engine/core/Files.h"

namespace Wrenfel::Pack {

namespace fs = std::filesystem;

namespace {

// 1980-01-01 00:00:00, the earliest time a zip entry can carry: no build's clock leaks into it.
constexpr zip_uint16_t kDosTime = 0;
// Zip packs a date as years since 1980 from bit 9, the month from bit 5 and the day in the low
// bits: 0, 1 and 1 give 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// The Unix mode sits in the upper 16 bits: a regular file, rw-r--r--. Being fixed, it keeps the
// source files' own permissions out of the archive.
constexpr zip_uint32_t kExternalAttributes = 0100644u << 16;

// "1.4.2" has three parts and passes. "1..2" and "1." fail on an empty part, "7" on the count. At
// most 9 digits keep each part below 1000000000, which fits a 32-bit integer.
bool IsVersion(std::string_view text) {
  int parts = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty() || part.size() > 9 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts >= 2 && parts <= 4;
}

void Validate(const PackOptions& options) {
  if (!IsVersion(options.appVersion))
    throw PackError("app version '" + options.appVersion +
                    "' is not 2 to 4 dot-separated numbers (like 1.4.2)");
  if (!IsVersion(options.version))
    throw PackError("package version '" + options.version +
                    "' is not 2 to 4 dot-separated numbers (like 1.4.2.1)");
  // The prefix itself is a build secret and stays out of every message.
  if (options.saltPrefix.size() != 9 ||
      !std::all_of(options.saltPrefix.begin(), options.saltPrefix.end(),
                   [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    throw PackError("salt prefix must be exactly 9 ASCII characters (it has " +
                    std::to_string(options.saltPrefix.size()) + " bytes)");
}

// Where a file's bytes come from: given in memory or read from disk when its package is built.
using Content = std::variant<const std::string*, fs::path>;

// entryName stays empty until Write fills it from the hashed path. content does not own bytes
// given in memory; the caller's strings must outlive the Item.
struct Item {
  std::string logicalPath;
  std::string entryName;
  Content content;
};

std::string LoadContent(const Content& content) {
  if (auto* text = std::get_if<const std::string*>(&content)) return **text;
  const fs::path& file = std::get<fs::path>(content);
  try {
    return engine::ReadFileText(file);
  } catch (const fs::filesystem_error&) {
    throw PackError("cannot read " + file.string());
  }
}

// Builds one zip archive in memory with libzip. Call Add for each entry, then Finish once; nothing
// can be added after that.
class ZipWriter {
 public:
  ZipWriter() {
    zip_error_init(&error_);
    source_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
    if (!source_) Fail("cannot make an archive buffer");
    // Opening the archive hands one reference to it, and zip_close gives that one up. This second
    // reference keeps the buffer alive so that Finish can read the result.
    zip_source_keep(source_);
    zip_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error_);
    if (!zip_) Fail("cannot start an archive");
  }
  // zip_ is still set here if Finish was not reached or failed; the unfinished archive is then
  // dropped before the buffer's own reference.
  ~ZipWriter() {
    if (zip_) zip_discard(zip_);
    if (source_) zip_source_free(source_);
    zip_error_fini(&error_);
  }

  // data must stay alive until Finish.
  void Add(const std::string& name, const std::string& data) {
    // The final 0 leaves ownership of the bytes with the caller. libzip keeps the pointer and
    // reads through it when the archive is closed.
    zip_source_t* entry = zip_source_buffer(zip_, data.data(), data.size(), 0);
    if (!entry) Fail("cannot add " + name);
    const zip_int64_t index = zip_file_add(zip_, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes over the entry only when it succeeds, so after a failure it must be
      // freed here.
      zip_source_free(entry);
      Fail("cannot add " + name + ": " + zip_strerror(zip_));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(zip_, i, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_dostime(zip_, i, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(zip_, i, 0, ZIP_OPSYS_UNIX, kExternalAttributes) != 0)
      Fail("cannot set up " + name + ": " + zip_strerror(zip_));
  }

  std::vector<uint8_t> Finish() {
    if (zip_close(zip_) != 0) Fail(std::string("cannot write the archive: ") + zip_strerror(zip_));
    // A successful zip_close has freed the archive; without this the destructor would discard it a
    // second time.
    zip_ = nullptr;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source_, &stat) != 0 || zip_source_open(source_) != 0)
      Fail("cannot read the archive back");
    std::vector<uint8_t> bytes(stat.size);
    const zip_int64_t got = zip_source_read(source_, bytes.data(), bytes.size());
    zip_source_close(source_);
    // A read may return -1 or fewer bytes than asked for; either would leave the package cut
    // short.
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) Fail("cannot read the archive back");
    return bytes;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) { throw PackError(what); }

  zip_error_t error_;
  zip_source_t* source_ = nullptr;
  zip_t* zip_ = nullptr;
};

void WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes, so the test below also catches an error that shows only when the last bytes
  // go out.
  out.close();
  if (!out) throw PackError("cannot write " + file.string());
}

PackSummary Write(std::vector<Item> items, const PackOptions& options, const fs::path& outputFolder,
                  const PackProgress& progress) {
  Validate(options);
  const std::string salt = Package::detail::MakeHashSalt(options.saltPrefix, options.appVersion);

  // Group by package digit; entries sorted by name inside each package.
  std::map<char, std::vector<Item*>> packages;
  // The groups point into items, which therefore must not grow or be reordered from here on.
  for (Item& item : items) {
    if (item.logicalPath.empty()) throw PackError("a file has an empty logical path");
    // The first character of the hashed path chooses the package, and the entry name starts at the
    // third.
    const std::string hashed = Package::detail::HashPath(item.logicalPath, salt, true);
    item.entryName = hashed.substr(2);
    packages[hashed[0]].push_back(&item);
  }
  for (auto& [digit, group] : packages) {
    // Sorting makes the order of entries independent of the order of the input, and it puts equal
    // names side by side, so that comparing neighbours finds every duplicate.
    std::sort(group.begin(), group.end(),
              [](const Item* a, const Item* b) { return a->entryName < b->entryName; });
    for (size_t i = 1; i < group.size(); ++i)
      if (group[i]->entryName == group[i - 1]->entryName)
        throw PackError("'" + group[i - 1]->logicalPath + "' and '" + group[i]->logicalPath +
                        "' are the same logical path (back-slashes count as '/')");
  }

  std::error_code error;
  fs::create_directories(outputFolder / "Packages", error);
  if (error)
    throw PackError("cannot create " + (outputFolder / "Packages").string() + ": " + error.message());

  PackSummary summary;
  summary.fileCount = items.size();
  summary.manifest.AppVersion = options.appVersion;
  summary.manifest.Version = options.version;
  size_t done = 0;
  std::vector<std::pair<std::string, std::string>> hashes;
  for (auto& [digit, group] : packages) {
    // The package's file name is the salted hash of its digit. A digit that no file hashes to gets
    // no package at all.
    const std::string name = Package::detail::HashPath(std::string(1, digit), salt, false);
    if (progress) progress(done, items.size(), "package " + name);
    std::vector<std::string> contents;
    // The zip holds raw pointers into these strings. Growing the vector would move them, and a
    // short string keeps its characters inside the object, so the reserve is needed for
    // correctness, not just speed. contents is also declared before zip so that it outlives it.
    contents.reserve(group.size());
    ZipWriter zip;
    for (const Item* item : group) {
      contents.push_back(LoadContent(item->content));
      zip.Add(item->entryName, contents.back());
      ++done;
      if (progress && done % 500 == 0) progress(done, items.size(), "files");
    }
    std::vector<uint8_t> bytes = EncipherPackage(zip.Finish(), name, salt);
    WriteFile(outputFolder / "Packages" / name,
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The hash covers the enciphered bytes, exactly as they lie on disk, so a package can be
    // checked without deciphering it.
    hashes.emplace_back(name, Hash::MD5Sum(std::span<const uint8_t>(bytes)));
  }
  // The loop ran in order of the digits; the manifest is sorted by the hashed names instead.
  std::sort(hashes.begin(), hashes.end());
  summary.manifest.PackageHash = std::move(hashes);

  // Leftover package files of an earlier run would ship unlisted; only names of the package
  // form are touched.
  for (const auto& entry : fs::directory_iterator(outputFolder / "Packages")) {
    // The manifest's hash list must be complete by now, since a package not found in it is
    // deleted.
    const std::string file = entry.path().filename().string();
    if (Package::PackageManifest::IsPackageFileName(file) && !summary.manifest.FindHash(file))
      fs::remove(entry.path());
  }

  summary.manifestText = summary.manifest.Serialize();
  summary.manifestHash = Hash::MD5Sum(summary.manifestText);
  // The manifest follows the packages and its hash comes last, so a failure while packing leaves
  // no new manifest that names missing packages.
  WriteFile(outputFolder / "Packages.manifest", summary.manifestText);
  WriteFile(outputFolder / std::string(Package::PackageManifest::ManifestHashFile), summary.manifestHash);
  if (progress) progress(items.size(), items.size(), "done");
  return summary;
}

}  // namespace

std::string SaltOf(const PackOptions& options) {
  Validate(options);
  return Package::detail::MakeHashSalt(options.saltPrefix, options.appVersion);
}

std::vector<uint8_t> BuildArchive(std::vector<std::pair<std::string, std::string>> entries) {
  // Sorted by name, then by data, so the caller's order has no effect. entries is this function's
  // own copy and lives until Finish has read it.
  std::sort(entries.begin(), entries.end());
  ZipWriter zip;
  for (const auto& [name, data] : entries) zip.Add(name, data);
  return zip.Finish();
}

// RC4 XORs the bytes with a key stream, so a second call with the same name and salt gives back
// the plain archive. The key comes from the file name: a renamed package no longer deciphers.
std::vector<uint8_t> EncipherPackage(std::vector<uint8_t> bytes, std::string_view packageFileName,
                                     std::string_view salt) {
  const std::string key = Package::detail::HashPath(packageFileName, salt, true);
  Crypto::RC4(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()), key.size()))
      .XORKeyStreamInPlace(bytes);
  return bytes;
}

PackSummary WriteLayout(const std::vector<PackFile>& files, const PackOptions& options,
                        const fs::path& outputFolder, const PackProgress& progress) {
  std::vector<Item> items;
  items.reserve(files.size());
  // Points at the caller's bytes without copying them; files outlives the call to Write.
  for (const PackFile& file : files) items.push_back({file.logicalPath, {}, &file.bytes});
  return Write(std::move(items), options, outputFolder, progress);
}

PackSummary PackFolder(const fs::path& inputFolder, const PackOptions& options, const fs::path& outputFolder,
                       const PackProgress& progress) {
  // Write checks the options again, but doing it here reports a bad one before a large folder is
  // listed.
  Validate(options);
  std::error_code error;
  if (!fs::is_directory(inputFolder, error))
    throw PackError("input folder " + inputFolder.string() + " does not exist");
  const fs::path input = fs::canonical(inputFolder);
  // The output folder may not exist yet, which canonical would refuse.
  const fs::path output = fs::weakly_canonical(outputFolder);
  // Compares whole path parts. For input /a/in, the output /a/in/out or /a/in itself uses up all
  // of the input's parts and is refused, while /a/in2 differs at the last part and passes.
  // Otherwise a later run would pack the earlier run's packages.
  auto [a, b] = std::mismatch(input.begin(), input.end(), output.begin(), output.end());
  if (a == input.end()) throw PackError("the output folder must not be inside the input folder");

  std::vector<Item> items;
  fs::recursive_directory_iterator it(input, error), end;
  if (error) throw PackError("cannot list " + input.string() + ": " + error.message());
  for (; it != end; it.increment(error)) {
    if (error) throw PackError("cannot list " + input.string() + ": " + error.message());
    if (!it->is_regular_file()) continue;
    // Logical paths are relative and use "/": /a/in/ui/x.png becomes "ui/x.png". The order of
    // listing does not matter, because Write sorts the entries.
    items.push_back({fs::relative(it->path(), input).generic_string(), {}, it->path()});
    if (progress && items.size() % 1000 == 0) progress(0, items.size(), "listing files");
  }
  // A failed increment turns the iterator into the end one, which leaves the loop without reaching
  // the test inside it. Without this check a partly listed folder would be packed as if complete.
  if (error) throw PackError("cannot list " + input.string() + ": " + error.message());
  return Write(std::move(items), options, outputFolder, progress);
}

}  // namespace Wrenfel::Pack

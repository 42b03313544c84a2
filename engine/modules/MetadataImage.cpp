/*
 * Turns metadata images into bytes and back, and keeps the accepted ones by module name. The
 * writer appends the fields and closes with a digest over them; the reader checks magic, version
 * and digest before it parses any variable-length field. Loading runs the reader, applies the mode
 * and duplicate rules, then moves the image into the shared module state, where lookups find it.
 * The reader and loader report refusals as result codes, while the writer throws.
 */
#include "engine/modules/MetadataImage.h"

#include <cstring>
#include <stdexcept>

#include "engine/crypto/Digest.h"
#include "engine/modules/ModuleState.h"

namespace engine::modules {

namespace {

constexpr char kMagic[4] = {'W', 'M', 'I', 'M'};
constexpr std::size_t kDigestBytes = 32;  // SHA-256
// 4 + 2 + 1 + 1 bytes; the name length comes after these.
constexpr std::size_t kHeaderBytes = 8;   // magic, version, kind, reserved
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxEntryBytes = 1024;

// Shifting fixes the byte order whatever the processor uses: 0x0102 is written as 02 01.
void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Bounds-checked reads over the image's body.
class Reader {
 public:
  // The reader borrows the bytes, so they must outlive it. A read that fails leaves both the
  // position and the output untouched.
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool U8(std::uint8_t& v) {
    if (Left() < 1) return false;
    v = bytes_[at_++];
    return true;
  }
  bool U16(std::uint16_t& v) {
    if (Left() < 2) return false;
    v = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    v = 0;
    // Each byte is widened to 32 unsigned bits first; as a promoted int, a shift by 24 could reach
    // the sign bit.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes_[at_ + i]} << (8 * i);
    at_ += 4;
    return true;
  }
  bool Text(std::size_t length, std::string& out) {
    // Comparing with what is left avoids the sum at_ + length, which could overflow for a huge
    // length.
    if (Left() < length) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    return true;
  }
  // at_ must not pass the end, or this unsigned subtraction would wrap to a huge number and the
  // bounds checks would let reads through.
  std::size_t Left() const { return bytes_.size() - at_; }
  // Unlike the reads, this checks nothing: the caller must already know that n bytes are left.
  void Skip(std::size_t n) { at_ += n; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

const char* ResultCodeName(ResultCode code) {
  switch (code) {
    case ResultCode::Ok:
      return "OK";
    case ResultCode::InvalidMode:
      return "INVALID_MODE";
    case ResultCode::Malformed:
      return "MALFORMED";
    case ResultCode::UnsupportedVersion:
      return "UNSUPPORTED_VERSION";
    case ResultCode::DigestMismatch:
      return "DIGEST_MISMATCH";
    case ResultCode::ModeMismatch:
      return "MODE_MISMATCH";
    case ResultCode::AlreadyLoaded:
      return "ALREADY_LOADED";
  }
  return "UNKNOWN";
}

std::string WriteMetadataImage(const MetadataImage& image) {
  if (image.moduleName.empty() || image.moduleName.size() > kMaxNameBytes)
    throw std::invalid_argument("a metadata image's module name takes 1 to 255 bytes");
  if (image.kind != Mode::Exact && image.kind != Mode::Superset)
    throw std::invalid_argument("a metadata image is exact or superset");
  // The length is passed because kMagic has no terminating zero.
  std::string out(kMagic, sizeof kMagic);
  PutU16(out, MetadataImage::kFormatVersion);
  out.push_back(static_cast<char>(image.kind));
  out.push_back(0);
  PutU16(out, static_cast<std::uint16_t>(image.moduleName.size()));
  out += image.moduleName;
  PutU32(out, static_cast<std::uint32_t>(image.entries.size()));
  for (const auto& entry : image.entries) {
    // Throwing midway loses only the local string, so no partial image reaches the caller.
    if (entry.empty() || entry.size() > kMaxEntryBytes)
      throw std::invalid_argument("a metadata image's entry takes 1 to 1024 bytes");
    PutU16(out, static_cast<std::uint16_t>(entry.size()));
    out += entry;
  }
  unsigned char digest[kDigestBytes];
  crypto::DigestInto(crypto::DigestKind::Sha256,
                     std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()), digest);
  out.append(reinterpret_cast<const char*>(digest), kDigestBytes);
  return out;
}

ReadImage ReadMetadataImage(std::span<const std::uint8_t> bytes) {
  ReadImage result;
  // The size test comes first so that memcmp and the subtraction below stay in range. Its minimum
  // is 8 + 32 = 40 bytes, but the smallest complete image takes 8 + 2 + 1 + 4 + 32 = 47, so
  // shorter ones that get this far still fail later.
  if (bytes.size() < kHeaderBytes + kDigestBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return result;
  auto body = bytes.first(bytes.size() - kDigestBytes);
  Reader reader(body);
  reader.Skip(sizeof kMagic);
  std::uint16_t version = 0;
  // The result needs no check: the body has at least 8 bytes, and magic and version take 6.
  reader.U16(version);
  if (version != MetadataImage::kFormatVersion) {
    result.code = ResultCode::UnsupportedVersion;
    return result;
  }
  unsigned char digest[kDigestBytes];
  crypto::DigestInto(crypto::DigestKind::Sha256, body, digest);
  if (std::memcmp(digest, bytes.data() + body.size(), kDigestBytes) != 0) {
    result.code = ResultCode::DigestMismatch;
    return result;
  }

  // Set once for all the parsing below, so each early return reports a malformed image. The fields
  // go into a local image, which leaves the result's image empty until everything has passed.
  result.code = ResultCode::Malformed;
  std::uint8_t kind = 0, reserved = 0;
  std::uint16_t nameLength = 0;
  std::uint32_t count = 0;
  MetadataImage image;
  if (!reader.U8(kind) || !reader.U8(reserved) || reserved != 0) return result;
  if (kind != static_cast<std::uint8_t>(Mode::Exact) && kind != static_cast<std::uint8_t>(Mode::Superset))
    return result;
  image.kind = static_cast<Mode>(kind);
  if (!reader.U16(nameLength) || nameLength == 0 || nameLength > kMaxNameBytes ||
      !reader.Text(nameLength, image.moduleName))
    return result;
  // Each entry takes at least three bytes, which bounds the count before anything is reserved.
  if (!reader.U32(count) || count > reader.Left() / 3) return result;
  // With 10 bytes left the count can be at most 10 / 3 = 3, so a claimed count of 4 was refused
  // before this allocation.
  image.entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t length = 0;
    std::string entry;
    if (!reader.U16(length) || length == 0 || length > kMaxEntryBytes || !reader.Text(length, entry))
      return result;
    image.entries.push_back(std::move(entry));
  }
  if (reader.Left() != 0) return result;
  result.code = ResultCode::Ok;
  result.image = std::move(image);
  return result;
}

// A refusal at any step leaves the stored images as they were.
ResultCode LoadMetadataImage(std::span<const std::uint8_t> bytes, Mode mode) {
  if (mode != Mode::Exact && mode != Mode::Superset) return ResultCode::InvalidMode;
  ReadImage read = ReadMetadataImage(bytes);
  if (read.code != ResultCode::Ok) return read.code;
  if (mode == Mode::Exact && read.image.kind != Mode::Exact) return ResultCode::ModeMismatch;
  auto& images = detail::State().images;
  // The first image of a name stays; a second is refused even when its contents are identical.
  if (images.count(read.image.moduleName) != 0) return ResultCode::AlreadyLoaded;
  // The key needs its own copy, because the stored image keeps its moduleName as well.
  std::string name = read.image.moduleName;
  images.emplace(std::move(name), std::move(read.image));
  return ResultCode::Ok;
}

// The pointer refers to the stored image, not a copy, so it must not be used after ResetForTests
// replaces the state.
const MetadataImage* FindMetadataImage(std::string_view moduleName) {
  auto& images = detail::State().images;
  auto it = images.find(moduleName);
  return it == images.end() ? nullptr : &it->second;
}

}  // namespace engine::modules

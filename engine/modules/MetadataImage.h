#pragma once
// Metadata images: descriptions of ahead-of-time compiled modules of the player that game modules
// rely on, shipped as text assets of the content catalog and handed to the runtime before the game
// modules load. The runtime accepts or refuses each image with a result code.
//
// Format (docs/code-modules.md), little-endian:
//   "WMIM"                 magic, 4 bytes
//   u16 format version     1
//   u8  kind               1 exact: the module's metadata as compiled; 2 superset: it may describe
//                          more than the compiled module holds
//   u8  reserved           0
//   u16 name length, name  the ahead-of-time module it describes (UTF-8, 1 to 255 bytes)
//   u32 entry count, then per entry: u16 length (1 to 1024), the entry's name
//   32 bytes               SHA-256 of every byte before it
//
// Checks, in this order, each with its refusal:
//   the load mode is Exact or Superset                         INVALID_MODE
//   the magic and room for a header and a digest               MALFORMED
//   the format version                                         UNSUPPORTED_VERSION
//   the digest                                                 DIGEST_MISMATCH
//   every length inside the image, nothing after the entries   MALFORMED
//   an Exact load takes exact images only; a Superset load both MODE_MISMATCH
//   one image per module name and process                      ALREADY_LOADED
// Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::modules {

enum class Mode : std::uint8_t { Exact = 1, Superset = 2 };

enum class ResultCode {
  Ok,
  InvalidMode,
  Malformed,
  UnsupportedVersion,
  DigestMismatch,
  ModeMismatch,
  AlreadyLoaded,
};

// "OK", "INVALID_MODE", "MALFORMED", "UNSUPPORTED_VERSION", "DIGEST_MISMATCH", "MODE_MISMATCH",
// "ALREADY_LOADED"; "UNKNOWN" for a value outside the list.
const char* ResultCodeName(ResultCode code);

struct MetadataImage {
  static constexpr std::uint16_t kFormatVersion = 1;

  std::string moduleName;
  Mode kind = Mode::Exact;
  std::vector<std::string> entries;
};

// The image's bytes, digest included. Throws std::invalid_argument for a name or entry that does
// not fit the format.
std::string WriteMetadataImage(const MetadataImage& image);

struct ReadImage {
  ResultCode code = ResultCode::Malformed;
  MetadataImage image;  // filled when code is Ok
};
// Checks and reads an image, without loading it.
ReadImage ReadMetadataImage(std::span<const std::uint8_t> bytes);

// Checks the image and, when it passes, keeps it for the life of the process.
ResultCode LoadMetadataImage(std::span<const std::uint8_t> bytes, Mode mode);
inline ResultCode LoadMetadataImage(std::string_view bytes, Mode mode) {
  return LoadMetadataImage(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), mode);
}

// The loaded image of that module, or nullptr.
const MetadataImage* FindMetadataImage(std::string_view moduleName);

}  // namespace engine::modules

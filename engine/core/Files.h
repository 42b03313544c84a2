#pragma once
// Whole-file reads and the one atomic file write of the project.
//
// Both throw std::filesystem::filesystem_error naming the file and the system's reason; the
// callers turn it into their own log line or result. Safe from any thread (worker jobs included).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The file's whole content. A missing file, a folder or a failed read throws ("cannot read").
std::string ReadFileText(const std::filesystem::path& file);
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file);

// The temporary that WriteFileAtomic writes beside the file: the file's name + ".new".
std::filesystem::path AtomicWriteTemporary(const std::filesystem::path& file);

enum class Durability {
  // The temporary is synced before the rename and the folder after it: once the call returns,
  // the new content survives a power cut.
  Synced,
  // No syncs: a crash still leaves the old or the new content whole, but a power cut soon after
  // may bring the old one back. For a write whose sync would stall the caller on unrelated data
  // (the file system flushes everything written before it) and whose loss the caller repairs.
  Unsynced,
};

struct AtomicWriteOptions {
  Durability durability = Durability::Synced;
  // Runs once the temporary is written (and synced); what it throws fails the write like any
  // other failure (the seam where tests make the rename fail).
  std::function<void(const std::filesystem::path& temporary)> beforeRename;
};

// Replaces the file's content so that a crash leaves either the old or the new content whole,
// never a mix: the bytes go to the temporary in the same folder, which is synced to disk,
// renamed over the file, and then the folder is synced so the rename lasts too. On any failure
// the temporary is removed and the file keeps its old content. The folder must exist.
void WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes,
                     const AtomicWriteOptions& options = {});
void WriteFileAtomic(const std::filesystem::path& file, std::span<const uint8_t> bytes);

}  // namespace engine

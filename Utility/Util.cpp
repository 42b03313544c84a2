/*
 * Does its work on plain text and on whatever is passed in, keeping no state between calls. The
 * path code turns both inputs into absolute, normalised text first, then tries a simple prefix cut
 * and falls back to comparing folder names one by one. Version text goes through a strict parser
 * into four integers that are compared from left to right. Compression is handed on to the engine.
 */
#include "Utility/Util.h"

#include <array>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>

#include "engine/core/Gzip.h"

namespace Wrenfel {

namespace fs = std::filesystem;

namespace {

// The absolute form depends on the process's current folder at the time of the call. The
// normalising is purely textual, so symbolic links are not resolved and the path need not exist.
std::string FullPath(const std::string& path) {
  std::string full = fs::absolute(fs::path(path)).lexically_normal().generic_string();
  // A normalised folder keeps a trailing separator ("/a/b/." gives "/a/b/"); the walk below
  // wants folder names only.
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

// A file path written as a folder ("a/b/") keeps its trailing separator in the result.
std::string WithTrailingSeparatorOf(const std::string& filePath, std::string result) {
  if (filePath.ends_with('/') && !result.ends_with('/')) result += '/';
  return result;
}

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    // At the last part slash is npos, so the count is huge and substr cuts it at the end of the
    // text. A leading "/" yields an empty first part: "/a/b" gives "", "a", "b".
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// One part of a version: a decimal integer with optional blanks around it and a leading sign.
bool ParsePart(std::string_view text, int& value) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
    // Checked after every digit, so the long long stays far from its own overflow however many
    // digits follow.
    if (number > std::numeric_limits<int>::max()) return false;
  }
  // A minus sign passes only in front of zero: "-0" gives 0, "-1" is refused. This keeps -1 free
  // to mean a missing part.
  if (negative && number != 0) return false;
  value = static_cast<int>(number);
  return true;
}

std::array<int, 4> ParseVersion(std::string_view text) {
  std::array<int, 4> parts{-1, -1, -1, -1};
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The count is tested first, so parts[4] is never touched. 5 serves as the failure mark:
    // "1.2.3.4.5" gets it at the fifth part, "1." at its empty second part.
    if (count == 4 || !ParsePart(part, parts[count])) count = 5;  // too many parts, or not a number
    if (count == 5) break;
    ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count < 2 || count > 4) {
    throw std::invalid_argument("Invalid version text \"" + std::string(text) +
                                "\": expected 2 to 4 dot-separated numbers from 0 to 2147483647");
  }
  return parts;
}

}  // namespace

std::string Util::MakeRelativePath(const std::string& filePath, const std::string& startPath) {
  const std::string file = FullPath(filePath);
  const std::string start = FullPath(startPath);

  // The root keeps its separator after normalising, so it is its own prefix.
  const std::string prefix = start.back() == '/' ? start : start + '/';
  // The "/" at the end of prefix stops a mere name match: "/a/bc" does not count as lying inside
  // "/a/b".
  if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0)
    return WithTrailingSeparatorOf(filePath, file.substr(prefix.size()));

  const std::vector<std::string> fileParts = Split(file);
  const std::vector<std::string> startParts = Split(start);
  // The first part is the root: empty for "/a", a drive such as "C:" on Windows. No "../" steps
  // lead from one drive to another.
  if (fileParts.empty() || startParts.empty() || fileParts[0] != startParts[0]) return file;

  std::size_t shared = 1;
  const std::size_t limit = std::min(fileParts.size(), startParts.size());
  while (shared < limit && fileParts[shared] == startParts[shared]) ++shared;

  std::string result;
  // One ".." for each start folder below the shared part. From "/a/b/c" to "/a/x/f" the shared
  // parts are "" and "a", so b and c give "../.." and the result is "../../x/f".
  for (std::size_t i = shared; i < startParts.size(); ++i) result += result.empty() ? ".." : "/..";
  for (std::size_t i = shared; i < fileParts.size(); ++i) {
    if (!result.empty()) result += '/';
    result += fileParts[i];
  }
  return result.empty() ? "." : WithTrailingSeparatorOf(filePath, result);
}

int Util::VersionCompare(std::string_view version1, std::string_view version2) {
  const std::array<int, 4> a = ParseVersion(version1);
  const std::array<int, 4> b = ParseVersion(version2);
  for (std::size_t i = 0; i < 4; ++i) {
    // The first difference decides. "1.0" is {1, 0, -1, -1} and "1.0.0" is {1, 0, 0, -1}, so the
    // third part gives -1.
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

std::vector<uint8_t> Util::GZipCompress(std::span<const uint8_t> buffer) {
  return engine::GzipCompress(buffer);
}

}  // namespace Wrenfel

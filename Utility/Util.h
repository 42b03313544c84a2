#pragma once
// Small stateless helpers: relative paths, dotted version comparison, a list viewed as a read
// sequence, and gzip compression.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Wrenfel {

// A read-only view of a list of texts that follows the list itself (it holds the list, not its
// storage), so later changes, reallocations included, show through.
class StringListView {
 public:
  explicit StringListView(const std::vector<std::string>& list) : list_(&list) {}
  std::vector<std::string>::const_iterator begin() const { return list_->begin(); }
  std::vector<std::string>::const_iterator end() const { return list_->end(); }
  std::size_t size() const { return list_->size(); }
  bool empty() const { return list_->empty(); }

 private:
  const std::vector<std::string>* list_;
};

struct Util {
  // filePath as seen from the folder startPath, with "/" separators and "../" steps. Both are
  // made absolute (against the current folder) and normalised first. A filePath on another
  // root comes back normalised and absolute. For a filePath that is startPath itself the result
  // is "."; for one of its ancestors, the "../" steps up to it.
  static std::string MakeRelativePath(const std::string& filePath, const std::string& startPath);

  // -1, 0 or 1 as the first version is lower than, equal to or higher than the second. A version
  // is 2 to 4 dot-separated integers from 0 to 2^31-1 (blanks around a part and a leading sign
  // allowed); a missing build or revision counts below every given one, so 1.0 < 1.0.0.
  // Anything else throws std::invalid_argument.
  static int VersionCompare(std::string_view version1, std::string_view version2);

  // The list itself as a read-only sequence: nothing is copied, later changes show through.
  static StringListView ToEnumerableString(const std::vector<std::string>& args) {
    return StringListView(args);
  }
  static void ToEnumerableString(const std::vector<std::string>&&) = delete;

  // A gzip stream of the whole buffer, deflated at the fastest level.
  static std::vector<uint8_t> GZipCompress(std::span<const uint8_t> buffer);
};

}  // namespace Wrenfel

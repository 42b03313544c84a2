#pragma once
// A key of the content catalog: a text (an asset's address, a label, a bundle name) or a number.
// Callers that only deal in text keys test IsText first; numbers are kept so a catalog can carry
// keys that are not meant to be looked up by name.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace engine {

class CatalogKey {
 public:
  CatalogKey(std::string text) : value_(std::move(text)) {}
  CatalogKey(const char* text) : value_(std::string(text)) {}
  explicit CatalogKey(int64_t number) : value_(number) {}

  bool IsText() const { return std::holds_alternative<std::string>(value_); }
  // The text of a text key; the empty text for a number.
  const std::string& Text() const {
    static const std::string kEmpty;
    return IsText() ? std::get<std::string>(value_) : kEmpty;
  }
  int64_t Number() const { return IsText() ? 0 : std::get<int64_t>(value_); }
  // For log lines: the text itself, or the number in decimal.
  std::string ToString() const { return IsText() ? Text() : std::to_string(Number()); }

  friend bool operator==(const CatalogKey&, const CatalogKey&) = default;

  size_t Hash() const {
    return IsText() ? std::hash<std::string>()(Text())
                    : std::hash<int64_t>()(Number()) ^ 0x9e3779b97f4a7c15ull;
  }

 private:
  std::variant<std::string, int64_t> value_;
};

struct CatalogKeyHash {
  size_t operator()(const CatalogKey& k) const { return k.Hash(); }
};

}  // namespace engine

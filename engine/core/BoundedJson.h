#pragma once
// Reading JSON that comes from outside the process (package manifests, content catalogs, locale
// files, service replies): a size limit, a nesting limit, and time linear in the text.
//
// Why not the library's own reader: its parser does not recurse, but copying, comparing or
// printing a value does, once per level, so a document nested a hundred thousand deep overflows
// the stack later and far from the read. And its ordered object type finds a key by walking the
// members, so reading an object of n members takes n² steps. This reader builds the same values
// from the parser's events: it stops at the first level past the limit, and while an object is
// open it finds a repeated key through a hash index. A repeated key keeps its first place and takes
// its last value, as the library's reader does.
//
// Header only, so that the format readers that stand apart from the engine can use it too.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct JsonLimits {
  std::size_t maxBytes = std::size_t{16} << 20;
  // Containers inside each other: a flat object is 1, an object of objects 2.
  std::size_t maxDepth = 64;
};

enum class JsonReadError { None, TooLarge, TooDeep, Syntax };

template <class Json>
struct JsonRead {
  Json value = Json(Json::value_t::discarded);
  JsonReadError error = JsonReadError::None;
  std::string message;  // what is wrong, for a log line; empty on success

  explicit operator bool() const { return error == JsonReadError::None; }
};

// A text taken from an outside document, fit to be quoted in an error or a log line: control
// characters (NUL among them) become '?', and a text longer than maxBytes is cut at a character
// boundary and ends in "...".
inline std::string EchoText(std::string_view text, std::size_t maxBytes = 64) {
  bool cut = text.size() > maxBytes;
  if (cut) {
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
  }
  std::string out;
  out.reserve(text.size() + 3);
  for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  if (cut) out += "...";
  return out;
}

namespace detail {

template <class Json>
class BoundedJsonBuilder {
 public:
  using string_t = typename Json::string_t;
  using object_t = typename Json::object_t;
  using array_t = typename Json::array_t;

  explicit BoundedJsonBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

  bool null() { return Put(Json(nullptr)); }
  bool boolean(bool value) { return Put(Json(value)); }
  bool number_integer(typename Json::number_integer_t value) { return Put(Json(value)); }
  bool number_unsigned(typename Json::number_unsigned_t value) { return Put(Json(value)); }
  bool number_float(typename Json::number_float_t value, const string_t&) { return Put(Json(value)); }
  bool string(string_t& value) { return Put(Json(std::move(value))); }
  bool binary(typename Json::binary_t& value) { return Put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(string_t& name) {
    Frame& frame = frames_.back();
    frame.members.emplace_back(std::move(name), Json());
    frame.slot = frame.members.size() - 1;
    if (auto earlier = frame.Find(frame.slot); earlier != frame.slot) {
      frame.members.pop_back();
      frame.slot = earlier;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // The library's text quotes the token it stopped at, which may be as long as the input.
    message_ = EchoText(e.what(), 200);
    return false;
  }

  bool TooDeep() const { return tooDeep_; }
  const std::string& Message() const { return message_; }
  Json Take() { return std::move(root_); }

 private:
  using Member = std::pair<string_t, Json>;

  // Finds members by name without copying names: open addressing over member numbers, with the
  // hash of every member kept for growing the table.
  class MemberIndex {
   public:
    // The first member named like member i (i itself when the name is new, which indexes it).
    std::size_t FindOrAdd(const std::vector<Member>& members, std::size_t i) {
      std::size_t hash = std::hash<std::string_view>{}(members[i].first);
      if ((hashes_.size() + 1) * 2 > slots_.size()) Grow();
      std::size_t mask = slots_.size() - 1;
      for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        std::size_t held = slots_[at];
        if (held == kEmpty) {
          slots_[at] = i;
          hashes_.push_back(hash);
          return i;
        }
        if (hashes_[held] == hash && members[held].first == members[i].first) return held;
      }
    }

   private:
    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

    void Grow() {
      std::vector<std::size_t> slots(slots_.empty() ? 32 : slots_.size() * 2, kEmpty);
      std::size_t mask = slots.size() - 1;
      for (std::size_t j = 0; j < hashes_.size(); ++j) {
        std::size_t at = hashes_[j] & mask;
        while (slots[at] != kEmpty) at = (at + 1) & mask;
        slots[at] = j;
      }
      slots_ = std::move(slots);
    }

    std::vector<std::size_t> slots_;
    std::vector<std::size_t> hashes_;  // of member j, for every indexed member
  };

  struct Frame {
    bool object = false;
    array_t elements;
    std::vector<Member> members;
    std::size_t slot = 0;  // the member whose value comes next
    MemberIndex index;     // used from the first few members on; small objects are searched in place
    bool indexed = false;

    // The first member named like member i (i itself when the name is new).
    std::size_t Find(std::size_t i) {
      constexpr std::size_t kSearchedInPlace = 8;
      if (!indexed) {
        for (std::size_t j = 0; j < i; ++j)
          if (members[j].first == members[i].first) return j;
        if (members.size() < kSearchedInPlace) return i;
        indexed = true;
        for (std::size_t j = 0; j < i; ++j) index.FindOrAdd(members, j);
      }
      return index.FindOrAdd(members, i);
    }
  };

  bool Open(bool object) {
    if (frames_.size() >= maxDepth_) {
      tooDeep_ = true;
      return false;
    }
    frames_.emplace_back().object = object;
    return true;
  }

  bool Close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    Json value(frame.object ? Json::value_t::object : Json::value_t::array);
    if (frame.object) {
      auto& members = *value.template get_ptr<object_t*>();
      if constexpr (requires { members.reserve(std::size_t{}); }) {
        // The ordered object is a list of members: filled in order, its own key search unused.
        members.reserve(frame.members.size());
        for (auto& [name, member] : frame.members) members.emplace_back(std::move(name), std::move(member));
      } else {
        for (auto& [name, member] : frame.members) members.emplace(std::move(name), std::move(member));
      }
    } else {
      *value.template get_ptr<array_t*>() = std::move(frame.elements);
    }
    return Put(std::move(value));
  }

  bool Put(Json&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Frame& frame = frames_.back();
    if (frame.object) {
      frame.members[frame.slot].second = std::move(value);
    } else {
      frame.elements.push_back(std::move(value));
    }
    return true;
  }

  std::size_t maxDepth_;
  std::vector<Frame> frames_;
  Json root_;
  bool tooDeep_ = false;
  std::string message_;
};

}  // namespace detail

// One JSON text, whole (nothing but white space after the value), within the limits.
template <class Json = nlohmann::json>
JsonRead<Json> ReadBoundedJson(std::string_view text, const JsonLimits& limits = {}) {
  JsonRead<Json> out;
  if (text.size() > limits.maxBytes) {
    out.error = JsonReadError::TooLarge;
    out.message = "larger than " + std::to_string(limits.maxBytes) + " bytes";
    return out;
  }
  detail::BoundedJsonBuilder<Json> builder(limits.maxDepth);
  if (Json::sax_parse(text, &builder)) {
    out.value = builder.Take();
    return out;
  }
  if (builder.TooDeep()) {
    out.error = JsonReadError::TooDeep;
    out.message = "nested deeper than " + std::to_string(limits.maxDepth) + " levels";
  } else {
    out.error = JsonReadError::Syntax;
    out.message = builder.Message().empty() ? std::string("not valid JSON") : builder.Message();
  }
  return out;
}

}  // namespace engine

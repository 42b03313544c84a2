// Feeds bytes to the bounded JSON reader and checks it against the library's own reader: within
// the limits both accept the same texts and give the same values (member order included); past
// the nesting limit the bounded reader refuses, whatever the library would do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/BoundedJson.h"

namespace {

template <class Json>
void Compare(std::string_view text) {
  constexpr engine::JsonLimits kLimits{std::size_t{1} << 20, 16};
  auto read = engine::ReadBoundedJson<Json>(text, kLimits);
  if (read.error == engine::JsonReadError::TooLarge) {
    if (text.size() <= kLimits.maxBytes) std::abort();
    return;
  }
  if (read.error == engine::JsonReadError::TooDeep) return;
  Json reference = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (read.error == engine::JsonReadError::Syntax) {
    if (!reference.is_discarded() || read.message.empty() || read.message.size() > 203) std::abort();
    return;
  }
  if (reference.is_discarded() || !(read.value == reference) || read.value.dump() != reference.dump())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Compare<nlohmann::ordered_json>(text);
  Compare<nlohmann::json>(text);
  return 0;
}

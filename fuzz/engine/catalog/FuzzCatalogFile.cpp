// Feeds bytes to the catalog file reader and, when they parse, to the locator build and back
// through the writer: a parsed catalog must survive its own round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/catalog/CatalogFile.h"
#include "engine/catalog/Locator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = engine::ParseCatalogFile(bytes);
  if (!parsed) return 0;
  auto lookup = [](const std::string& name) -> std::optional<std::string> {
    return "http://127.0.0.1/" + name;
  };
  if (auto locator = engine::Locator::Build(parsed.Value(), lookup)) {
    for (const auto& key : locator.Value()->Keys()) (void)locator.Value()->Locate(key);
  }
  auto again = engine::ParseCatalogFile(engine::WriteCatalogFile(parsed.Value()));
  if (!again || !(again.Value() == parsed.Value())) std::abort();
  return 0;
}

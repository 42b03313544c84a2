// Arbitrary bytes as a manifest text: either a clear error, or a manifest that survives being
// written out and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Package/PackageError.h"
#include "Package/PackageManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Wrenfel::Package::PackageManifest;
  PackageManifest manifest;
  try {
    manifest = PackageManifest::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Wrenfel::Package::PackageError&) {
    return 0;
  }
  if (!(PackageManifest::Parse(manifest.Serialize()) == manifest)) std::abort();
  return 0;
}

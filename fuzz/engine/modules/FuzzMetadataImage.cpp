// Fuzz target of the metadata image reader: any bytes give a result code, never a crash; an image
// that reads back writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/modules/MetadataImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto read = engine::modules::ReadMetadataImage({data, size});
  if (read.code == engine::modules::ResultCode::Ok) {
    std::string again = engine::modules::WriteMetadataImage(read.image);
    if (again != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  }
  return 0;
}

// Fuzz target of the metadata image reader: any bytes give a result code, never a crash; an image
// that reads back writes back to the same bytes. Each input is also tried with its own digest put
// after it, so the reader's structure checks are reached and not only the digest's.
#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/modules/MetadataImage.h"

namespace {

void Check(const std::string& bytes) {
  auto read =
      engine::modules::ReadMetadataImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (read.code == engine::modules::ResultCode::Ok &&
      engine::modules::WriteMetadataImage(read.image) != bytes)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(data, size, digest);
  Check(bytes + std::string(reinterpret_cast<const char*>(digest), sizeof digest));
  return 0;
}

#pragma once
// Gzip compression (a deflate stream with the gzip wrapper, as gzip(1) reads it).
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// The gzip form of the bytes, compressed for speed. Throws std::runtime_error when the
// compressor fails.
std::vector<uint8_t> GzipCompress(std::span<const uint8_t> bytes);

}  // namespace engine

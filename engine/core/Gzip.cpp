/*
 * Compresses a buffer in memory into a single gzip stream with zlib. The outer loop feeds the
 * input in slices, and the inner loop empties the compressor through a fixed chunk into the
 * result. Only the last slice asks zlib to finish.
 */
#include "engine/core/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace engine {

std::vector<uint8_t> GzipCompress(std::span<const uint8_t> buffer) {
  z_stream stream{};
  // 16 + 15: a gzip wrapper around a deflate stream with the full 32 KiB window.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: cannot start the compressor");
  // Set up only after the start succeeded; from here on each exit, exceptions included, frees
  // zlib's state.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, deflateEnd);

  std::vector<uint8_t> out;
  // Only a starting capacity: the vector still grows for input above the 1 GiB cap.
  out.reserve(deflateBound(&stream, static_cast<uLong>(std::min<std::size_t>(buffer.size(), 1u << 30))));
  std::array<uint8_t, 64 * 1024> chunk;
  const uint8_t* next = buffer.data();
  std::size_t left = buffer.size();
  int flush = Z_NO_FLUSH;
  int status = Z_OK;
  do {
    // zlib counts in 32-bit units, so very large buffers go in slices.
    const std::size_t take = std::min<std::size_t>(left, 1u << 30);
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(take);
    next += take;
    left -= take;
    // 2.5 GiB goes in as 1, 1 and 0.5 GiB, the last with Z_FINISH. Empty input finishes in the
    // first round and still yields a complete stream.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled chunk may mean that more output is waiting, so the same slice goes on
    // until a chunk has room left.
    do {
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) throw std::runtime_error("gzip: compression failed");
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  if (status != Z_STREAM_END) throw std::runtime_error("gzip: compression failed");
  return out;
}

}  // namespace engine

// The libzip side of the entry-read benchmarks: an archive opened over bytes in memory, and every
// entry read whole to the end of its stream (where libzip checks the CRC).
#pragma once

#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdint>
#include <vector>

namespace bench {

// Owns the error record libzip keeps for the open; the archive is discarded by the caller.
inline zip_t* LibzipOpen(const std::vector<uint8_t>& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  return archive;
}

inline void LibzipReadEveryEntry(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    std::vector<uint8_t> data(stat.size);
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_uint64_t done = 0;
    while (done < stat.size) {
      const zip_int64_t got = zip_fread(file, data.data() + done, stat.size - done);
      if (got <= 0) break;
      done += static_cast<zip_uint64_t>(got);
    }
    uint8_t end;
    zip_fread(file, &end, 1);
    zip_fclose(file);
    benchmark::DoNotOptimize(data.data());
  }
}

}  // namespace bench

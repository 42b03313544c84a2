// Reading every entry of a deciphered package of table text by name, beside libzip reading the
// same archive from memory by index; and opening a package of 100,000 small entries (directory walk and the
// check for a name given twice), beside libzip's open of it with the same check done the way the
// store did it over libzip.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "BenchRatio.h"
#include "LibzipAnchor.h"
#include "Package/PackageArchive.h"
#include "Package/PackageFile.h"
#include "Package/PathHash.h"
#include "engine/core/Zip.h"
#include "tools/pack/PackWriter.h"

namespace {

using namespace Wrenfel;

constexpr int kReadEntries = 3000;
constexpr int kOpenEntries = 100000;
constexpr const char* kSalt = "0123456789abcdef0123456789abcdef";

struct Archive {
  std::vector<std::string> names;
  std::vector<uint8_t> bytes;
  size_t contentBytes = 0;
};

// Entries of 1-64 KiB of table rows, the text the game keeps in its packages (item tables,
// locale strings): short repeats between literals, as such text deflates.
Archive ReadFixture() {
  static const char* const words[] = {"sword",  "shield", "potion", "elixir", "dragon", "goblin",
                                      "forest", "castle", "ember",  "frost",  "storm",  "stone",
                                      "iron",   "gold",   "silver", "shadow"};
  Archive a;
  std::mt19937_64 random(42);
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < kReadEntries; ++i) {
    const size_t size = 1024 + random() % (63 * 1024 + 1);
    std::string data;
    while (data.size() < size)
      data += "{\"id\":" + std::to_string(random() % 100000) + ",\"name\":\"" + words[random() % 16] + "_" +
              words[random() % 16] + "\",\"level\":" + std::to_string(random() % 100) +
              ",\"price\":" + std::to_string(random() % 100000) + ",\"tag\":\"" + words[random() % 16] +
              "\"}\n";
    data.resize(size);
    a.contentBytes += size;
    std::string name = Package::detail::HashPath("Tables/Item" + std::to_string(i), kSalt, true).substr(2);
    a.names.push_back(name);
    entries.emplace_back(std::move(name), std::move(data));
  }
  a.bytes = Pack::BuildArchive(std::move(entries));
  return a;
}

Archive OpenFixture() {
  Archive a;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < kOpenEntries; ++i) {
    std::string name = Package::detail::HashPath("Cards/" + std::to_string(i), kSalt, true).substr(2);
    entries.emplace_back(name, "card " + std::to_string(i));
    a.names.push_back(std::move(name));
  }
  a.bytes = Pack::BuildArchive(std::move(entries));
  return a;
}

const Archive& Reads() {
  static const Archive archive = ReadFixture();
  return archive;
}
const Archive& Opens() {
  static const Archive archive = OpenFixture();
  return archive;
}

void BM_StoreEntryReads(benchmark::State& state) {
  const Archive& a = Reads();
  auto buffer = Package::AllocatePackageBuffer(a.bytes.size());
  std::memcpy(buffer.get(), a.bytes.data(), a.bytes.size());
  Package::PackageArchive archive("bench", std::move(buffer), a.bytes.size());
  for (auto _ : state)
    for (const std::string& name : a.names) benchmark::DoNotOptimize(archive.Read(name));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.contentBytes));
}

void BM_LibzipEntryReads(benchmark::State& state) {
  const Archive& a = Reads();
  zip_t* archive = bench::LibzipOpen(a.bytes);
  for (auto _ : state) bench::LibzipReadEveryEntry(archive);
  zip_discard(archive);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.contentBytes));
}

void BM_StoreOpen100k(benchmark::State& state) {
  const Archive& a = Opens();
  for (auto _ : state) {
    engine::ZipReader reader(a.bytes.data(), a.bytes.size());
    benchmark::DoNotOptimize(reader.DuplicateName());
  }
}

void BM_LibzipOpen100k(benchmark::State& state) {
  const Archive& a = Opens();
  for (auto _ : state) {
    zip_t* archive = bench::LibzipOpen(a.bytes);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::unordered_set<std::string_view> seen;
    seen.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i)
      benchmark::DoNotOptimize(
          seen.insert(zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW)));
    zip_discard(archive);
  }
}

BENCHMARK(BM_LibzipEntryReads)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_StoreEntryReads)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibzipOpen100k)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_StoreOpen100k)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // Each read allocates and frees up to 64 KiB; keep the heap from being handed back to the
  // kernel and faulted in again between reads, on both sides alike.
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  InitializeInterleaved(argc, argv);
  std::printf("reads: %zu bytes, %d entries, %zu bytes of content; open: %zu bytes, %d entries\n",
              Reads().bytes.size(), kReadEntries, Reads().contentBytes, Opens().bytes.size(), kOpenEntries);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("ratio: entry reads vs libzip reads = %.2f (goal >= 2.0)\n",
              reporter.Speed("BM_StoreEntryReads", "BM_LibzipEntryReads"));
  std::printf("ratio: open of 100000 entries vs libzip open = %.2f (goal >= 5.0)\n",
              reporter.Speed("BM_StoreOpen100k", "BM_LibzipOpen100k"));
  return 0;
}

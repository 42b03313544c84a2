// The table reader against its anchors, measured in the same run:
//  - ReadHeader over a 64 MiB table (from a file and from memory) beside OpenSSL's MD5 of the
//    same bytes read the same way;
//  - ten million mixed fields read through the bound-checked reader beside a plain loop of
//    unchecked little-endian loads over the same layout, filling the same records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tabledata/DataReader.h"
#include "tabledata/FileStream.h"
#include "tabledata/MemoryStream.h"
#include "tests/tabledata/TableWriter.h"

namespace {

using quillet::DataReader;
using quillet::testing::TableWriter;

constexpr size_t kTableBytes = 64u << 20;
// The file is hashed in pieces of this size, 64 of them for the table's body.
constexpr size_t kChunk = 1u << 20;

// ---- ReadHeader beside MD5 -------------------------------------------------------------------

const std::vector<uint8_t>& BigTable() {
  // Built on the first call and then shared, so the file and memory benchmarks work on the same
  // bytes.
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> body(kTableBytes);
    std::mt19937_64 random(7);
    // Fills the body eight bytes at a time. The size is a multiple of 8, so no tail is left
    // unfilled, and the fixed seed gives the same content in every run.
    for (size_t i = 0; i + 8 <= body.size(); i += 8) {
      const uint64_t v = random();
      std::memcpy(body.data() + i, &v, 8);
    }
    return quillet::testing::TableFile({}, body);
  }();
  return table;
}

const std::string& BigTablePath() {
  static const std::string path = [] {
    // The process id in the name keeps two runs at the same time from writing over each other's
    // table. The stream closes when the lambda returns, so the file is complete before a caller
    // gets its path.
    const auto p =
        std::filesystem::temp_directory_path() / ("wrenfel-bench-table-" + std::to_string(getpid()));
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(BigTable().data()),
              static_cast<std::streamsize>(BigTable().size()));
    return p.string();
  }();
  return path;
}

void Md5Update(EVP_MD_CTX* context, const uint8_t* data, size_t size) {
  EVP_DigestUpdate(context, data, size);
}

std::string Md5Finish(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context, digest, &size);
  return std::string(reinterpret_cast<char*>(digest), size);
}

void HeaderFromFile(benchmark::State& state) {
  for (auto _ : state) {
    // A new stream and reader for each pass, because ReadHeader has to start at the beginning of
    // the file. Opening the file is part of the time here, as it is in Md5FromFile.
    DataReader reader(std::make_shared<quillet::FileStream>(BigTablePath()));
    if (reader.ReadHeader(std::nullopt) != quillet::FileState::OK) state.SkipWithError("header refused");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigTable().size()));
}

void Md5FromFile(benchmark::State& state) {
  // One buffer serves all passes, so its allocation stays out of the timed loop.
  std::vector<uint8_t> chunk(kChunk);
  for (auto _ : state) {
    const int fd = ::open(BigTablePath().c_str(), O_RDONLY);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    // A read may return fewer bytes than asked for, so got is hashed and not the buffer's size.
    // The loop ends at 0, the end of the file.
    for (ssize_t got; (got = ::read(fd, chunk.data(), chunk.size())) > 0;)
      Md5Update(context, chunk.data(), static_cast<size_t>(got));
    // The digest is otherwise unused; DoNotOptimize keeps the compiler from dropping the work that
    // leads to it.
    benchmark::DoNotOptimize(Md5Finish(context));
    EVP_MD_CTX_free(context);
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigTable().size()));
}

void HeaderFromMemory(benchmark::State& state) {
  // Fetched before the loop, so that a first call, which builds the table, is not timed.
  const auto& table = BigTable();
  for (auto _ : state) {
    DataReader reader(std::make_shared<quillet::MemoryStream>(quillet::MemoryStream::View(table)));
    if (reader.ReadHeader(std::nullopt) != quillet::FileState::OK) state.SkipWithError("header refused");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * table.size()));
}

void Md5FromMemory(benchmark::State& state) {
  const auto& table = BigTable();
  for (auto _ : state) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    // The whole table goes in as one update, since there is no file to read in pieces.
    Md5Update(context, table.data(), table.size());
    benchmark::DoNotOptimize(Md5Finish(context));
    EVP_MD_CTX_free(context);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * table.size()));
}

// ---- Field reads beside unchecked loads -----------------------------------------------------

// Every row: tag 1 int32, tag 2 int64, tag 3 float, tag 4 short string, tag 5 a nested part
// (tag 1 int32, tag 2 short string); the body holds the rows as nested records under tag 1.
// Eight field records per row, all counted.
constexpr int64_t kFields = 10'000'000;
// Counted per row: the outer tag 1 that holds the row, its five fields, and the two fields of the
// nested part. A field added to FieldBody must be added here too, or the rate is wrong.
constexpr int64_t kFieldsPerRow = 8;
// 10,000,000 / 8 = 1,250,000 rows.
constexpr int64_t kRows = kFields / kFieldsPerRow;

struct Part {
  int32_t id = 0;
  std::string name;
};

struct Row {
  int32_t id = 0;
  int64_t count = 0;
  float weight = 0;
  std::string name;
  Part part;
};

const std::vector<uint8_t>& FieldBody() {
  static const std::vector<uint8_t> body = [] {
    static const char* const kNames[] = {"sword", "shield", "potion", "arrow", "ring of fire", "helm"};
    TableWriter w;
    for (int64_t i = 0; i < kRows; ++i) {
      // Each BeginRecord needs its EndRecord, the inner one first: the part closes before the row
      // that holds it.
      w.Tag(1).BeginRecord();
      w.Tag(1)
          .Int32(static_cast<int32_t>(i))
          .Tag(2)
          .Int64(i * 1000)
          .Tag(3)
          .Float(static_cast<float>(i) * 0.5f);
      w.Tag(4).String(kNames[i % 6]).Tag(5).BeginRecord();
      // The part's name is taken three places further on than the row's, so the two differ in
      // every row: row 0 is "sword" with an "arrow" part.
      w.Tag(1).Int32(static_cast<int32_t>(i % 97)).Tag(2).String(kNames[(i + 3) % 6]).EndRecord();
      w.EndRecord();
    }
    return w.Result();
  }();
  return body;
}

// Uses every field, so no read can be optimised away, and gives both readers the same work per
// row. Row 3 gives 3 + 3000 + 1 (1.5 cut to a whole number) + 5 ("arrow") + 3 + 5 ("sword") =
// 3017.
uint64_t Fold(const Row& row) {
  return static_cast<uint64_t>(row.id) + static_cast<uint64_t>(row.count) +
         static_cast<uint64_t>(row.weight) + row.name.size() + static_cast<uint64_t>(row.part.id) +
         row.part.name.size();
}

void ReadPart(Part& part, DataReader& r) {
  // ReadTag gives -1 at the end of the record, which is the normal way out; an unknown tag leaves
  // the loop early.
  for (int32_t tag; (tag = r.ReadTag()) != -1;) {
    switch (tag) {
      case 1:
        part.id = r.ReadInt32();
        break;
      case 2:
        part.name = r.ReadString();
        break;
      default:
        return;
    }
  }
}

void ReadRow(Row& row, DataReader& r) {
  for (int32_t tag; (tag = r.ReadTag()) != -1;) {
    switch (tag) {
      case 1:
        row.id = r.ReadInt32();
        break;
      case 2:
        row.count = r.ReadInt64();
        break;
      case 3:
        row.weight = r.ReadFloat();
        break;
      case 4:
        row.name = r.ReadString();
        break;
      case 5:
        // ReadStruct runs ReadPart on the nested record, whose own -1 ends only the inner loop;
        // this loop then goes on with the row's next tag.
        row.part = r.ReadStruct<Part>(ReadPart);
        break;
      default:
        return;
    }
  }
}

void FieldsChecked(benchmark::State& state) {
  const auto& body = FieldBody();
  for (auto _ : state) {
    DataReader reader(std::make_shared<quillet::MemoryStream>(quillet::MemoryStream::View(body)));
    uint64_t sum = 0;
    // The body has no count of rows: the loop takes one row per tag 1 until the reader reports the
    // end.
    for (int32_t tag; (tag = reader.ReadTag()) != -1;)
      if (tag == 1) sum += Fold(reader.ReadStruct<Row>(ReadRow));
    benchmark::DoNotOptimize(sum);
  }
  // The fixed count per pass is multiplied by the iterations and divided by the time, which gives
  // fields per second.
  state.counters["fields/s"] =
      benchmark::Counter(static_cast<double>(kFields), benchmark::Counter::kIsIterationInvariantRate);
}

// Copies with memcpy because p is often unaligned: a five-letter name shifts everything after it.
// The bytes are taken in the machine's own order, so the host must be little-endian. p moves on by
// the size of T, with no check against the end.
template <class T>
T Load(const uint8_t*& p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  p += sizeof(T);
  return v;
}

// A string is an int32 length followed by its bytes, without a terminator: "sword" moves p by 4 +
// 5 = 9.
std::string LoadString(const uint8_t*& p) {
  const auto n = Load<int32_t>(p);
  std::string text(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  p += n;
  return text;
}

void PlainPart(Part& part, const uint8_t*& p, const uint8_t* end) {
  // The one test against the end asks whether another tag fits; the values behind the tag are
  // loaded unchecked. p is a reference, so the caller continues where this loop stopped.
  while (end - p >= 4) {
    switch (Load<int32_t>(p)) {
      case 1:
        part.id = Load<int32_t>(p);
        break;
      case 2:
        part.name = LoadString(p);
        break;
      default:
        return;
    }
  }
}

void PlainRow(Row& row, const uint8_t*& p, const uint8_t* end) {
  while (end - p >= 4) {
    switch (Load<int32_t>(p)) {
      case 1:
        row.id = Load<int32_t>(p);
        break;
      case 2:
        row.count = Load<int64_t>(p);
        break;
      case 3:
        row.weight = Load<float>(p);
        break;
      case 4:
        row.name = LoadString(p);
        break;
      case 5: {
        // The length has to be loaded first, because that moves p to the part's first byte, from
        // which its end is counted. For row 0 the part takes 8 bytes for the id and 8 + 5 for
        // "arrow", so 21.
        const auto length = Load<int32_t>(p);
        Part part{};  // made the way ReadStruct makes its records
        PlainPart(part, p, p + length);
        row.part = std::move(part);
        break;
      }
      default:
        return;
    }
  }
}

void FieldsUnchecked(benchmark::State& state) {
  const auto& body = FieldBody();
  for (auto _ : state) {
    const uint8_t* p = body.data();
    const uint8_t* end = p + body.size();
    uint64_t sum = 0;
    while (end - p >= 4) {
      if (Load<int32_t>(p) != 1) break;
      const auto length = Load<int32_t>(p);
      Row row{};
      // The end is computed before PlainRow moves p, so it stays fixed while the row is read.
      // Afterwards p stands on the next row's tag.
      PlainRow(row, p, p + length);
      sum += Fold(row);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["fields/s"] =
      benchmark::Counter(static_cast<double>(kFields), benchmark::Counter::kIsIterationInvariantRate);
}

// ---- Ratios ---------------------------------------------------------------------------------

// Keeps the median real time of every benchmark for the ratio lines.
class MedianCapture : public benchmark::ConsoleReporter {
 public:
  // With several repetitions the library also reports aggregates, and the median among them is
  // stored under the registered name, such as "ReadHeader/file". Passing the runs on keeps the
  // usual console table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.aggregate_name == "median") medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  // All six share one unit and one repetition count, so their medians can be divided by each other
  // directly. Real time is used because that is what MedianCapture stores.
  const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
  };
  add("ReadHeader/file", HeaderFromFile);
  add("OpenSSL_MD5/file", Md5FromFile);
  add("ReadHeader/memory", HeaderFromMemory);
  add("OpenSSL_MD5/memory", Md5FromMemory);
  add("FieldReads/checked", FieldsChecked);
  add("FieldReads/unchecked", FieldsUnchecked);

  InitializeInterleaved(argc, argv);
  MedianCapture reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove(BigTablePath());

  auto& m = reporter.medians;
  // A filter on the command line can leave out either side. count is tested before m[a], which
  // would otherwise insert an empty entry, and the test for > 0 prevents a division by zero.
  const auto have = [&](const char* a, const char* b) {
    return m.count(a) && m.count(b) && m[a] > 0 && m[b] > 0;
  };
  // MD5's time is divided by ReadHeader's, so higher is better: 100 ms against 80 ms prints 1.25.
  if (have("ReadHeader/file", "OpenSSL_MD5/file"))
    std::printf("ratio: ReadHeader vs openssl md5, 64 MiB file = %.2f (goal >= 0.9)\n",
                m["OpenSSL_MD5/file"] / m["ReadHeader/file"]);
  if (have("ReadHeader/memory", "OpenSSL_MD5/memory"))
    std::printf("ratio: ReadHeader vs openssl md5, 64 MiB in memory = %.2f (goal >= 0.9)\n",
                m["OpenSSL_MD5/memory"] / m["ReadHeader/memory"]);
  // Here the reader's own time is on top, so lower is better: 150 ms against 100 ms prints 1.50.
  if (have("FieldReads/checked", "FieldReads/unchecked"))
    std::printf("ratio: field reads bound-checked vs unchecked loads (time) = %.2f (goal <= 1.5)\n",
                m["FieldReads/checked"] / m["FieldReads/unchecked"]);
  return 0;
}

// Drives the table reader over arbitrary bytes the way a loader and its generated deserializer
// would. The first byte picks the set-up: bit 0 checks the header first (and reads the body only
// after OK), bit 1 gives the reader a bound past the end of the stream (bits 5 to 7 = how far),
// bit 2 sets ConvertNewLine, bit 3 passes an expected build identifier, bit 4 hides that the
// bytes are in memory, so that they are read through the value reader's window as a file is.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tabledata/DataReader.h"
#include "tabledata/MemoryStream.h"

namespace {

enum class Kind : int32_t { First, Second };

// A record as the table tool generates them: fields by tag until the scope ends.
struct Row {
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  float f = 0;
  bool flag = false;
  Kind kind = Kind::First;
  std::string text;
  std::vector<uint8_t> blob;
  std::vector<Row> children;
};

size_t gInputSize = 0;

// Bytes that the reader has to fetch piece by piece, like a file.
class PiecewiseStream final : public quillet::Stream {
 public:
  explicit PiecewiseStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const override { return position_; }
  void Seek(int64_t position) override { position_ = position; }
  size_t Read(uint8_t* destination, size_t size) override {
    if (position_ >= Length()) return 0;
    const size_t count = std::min(size, bytes_.size() - static_cast<size_t>(position_));
    std::memcpy(destination, bytes_.data() + position_, count);
    position_ += static_cast<int64_t>(count);
    return count;
  }

 private:
  std::span<const uint8_t> bytes_;
  int64_t position_ = 0;
};

void ReadRow(Row& row, quillet::DataReader& reader) {
  for (int32_t tag; (tag = reader.ReadTag()) != -1;) {
    switch (tag) {
      case 1:
        row.i32 = reader.ReadInt32();
        break;
      case 2:
        row.u32 = reader.ReadUInt32();
        break;
      case 3:
        row.i64 = reader.ReadInt64();
        break;
      case 4:
        row.u64 = reader.ReadUInt64();
        break;
      case 5:
        row.f = reader.ReadFloat();
        break;
      case 6:
        row.flag = reader.ReadBool();
        break;
      case 7:
        row.kind = reader.ReadEnum<Kind>();
        break;
      case 8:
        row.text = reader.ReadString();
        break;
      case 9:
        row.blob = reader.ReadBytes();
        // A byte block can never be bigger than the bytes it came from.
        if (row.blob.size() > gInputSize) std::abort();
        break;
      case 10:
        row.children.push_back(reader.ReadStruct<Row>(ReadRow));
        break;
      default:
        return;  // a field this build does not know: stop, as generated code does
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  gInputSize = size;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  std::shared_ptr<quillet::Stream> stream;
  if (mode & 16) {
    stream = std::make_shared<PiecewiseStream>(bytes);
  } else {
    stream = std::make_shared<quillet::MemoryStream>(quillet::MemoryStream::View(bytes));
  }
  const auto length = static_cast<int64_t>(bytes.size());
  try {
    quillet::DataReader reader =
        (mode & 2) ? quillet::DataReader(stream, length + (mode >> 5)) : quillet::DataReader(stream);
    reader.ConvertNewLine = (mode & 4) != 0;
    if (mode & 1) {
      const auto expected = (mode & 8) ? std::optional<std::string_view>("build-1") : std::nullopt;
      if (reader.ReadHeader(expected) != quillet::FileState::OK) return 0;
    }
    Row root;
    ReadRow(root, reader);
  } catch (const quillet::OutOfBoundError&) {
  } catch (const quillet::EndOfStreamError&) {
  } catch (const std::invalid_argument&) {
  }
  return 0;
}

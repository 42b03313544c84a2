#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tabledata/Errors.h"
#include "tabledata/FileState.h"
#include "tabledata/LittleEndianReader.h"
#include "tabledata/Stream.h"

namespace quillet {

class DataReader;

// A generated deserializer: fills the record ins from the fields that reader offers.
template <class T>
using DeserializeHandler = std::function<void(T& ins, DataReader& reader)>;

// Reads a quillet table file: the header check, then bound-checked little-endian field reads for
// the generated deserializers.
//
// A reader covers a scope that ends at an absolute stream position (its bound): the whole
// stream, a given position, or one nested record. Nested readers share their parent's value
// reader and so its position; only one of them is used at a time, on one thread.
//
// Every value read first checks that its bytes end at or before the bound and otherwise throws
// OutOfBoundError ("Out of struct bound") without consuming anything for that value. Past the end
// of the stream itself (a bound beyond the stream) reads throw EndOfStreamError; a negative byte
// count throws std::invalid_argument.
class DataReader {
 public:
  // The only format version ReadHeader accepts.
  static constexpr int32_t CombineFileVersion = 4;

  // Bound: the stream's length.
  explicit DataReader(std::shared_ptr<Stream> stream);
  // Bound: the absolute position boundpos.
  DataReader(std::shared_ptr<Stream> stream, int64_t boundpos);
  // A nested reader at the parent's position, with the parent's ConvertNewLine as it is now.
  DataReader(DataReader& reader, int64_t boundpos);

  // Turns the two characters backslash and 'n' into a line feed in every text read.
  bool ConvertNewLine = false;

  // Checks the header from the current position: tag "QL", CombineFileVersion, the build
  // identifier when expectBuildID is given, and the MD5 of every byte after the digest field to
  // the end of the stream (not just to the bound). After OK the position is at the first body
  // byte; after another state it is just past the field that failed.
  FileState ReadHeader(std::optional<std::string_view> expectBuildID);

  // The next field tag, or -1 when fewer than 4 bytes are left before the bound.
  int32_t ReadTag() { return IsDataEnough(4) ? ReadInt32() : -1; }

  int32_t ReadInt32() { return Checked<int32_t>(); }
  uint32_t ReadUInt32() { return Checked<uint32_t>(); }
  int64_t ReadInt64() { return Checked<int64_t>(); }
  uint64_t ReadUInt64() { return Checked<uint64_t>(); }
  float ReadFloat() { return Checked<float>(); }
  bool ReadBool() { return Checked<uint8_t>() != 0; }

  std::vector<uint8_t> ReadBytes();
  std::string ReadString();

  // A signed 32-bit value taken as a value of T, whether T names it or not.
  template <class T>
    requires std::is_enum_v<T>
  T ReadEnum() {
    return static_cast<T>(static_cast<std::underlying_type_t<T>>(ReadInt32()));
  }

  // A nested record: its byte length, then its own field records, handed to handler through a
  // nested reader whose bound is the record's end. The position afterwards is wherever the
  // handler stopped, so the handler has to read the whole record.
  template <class T, class Handler>
  T ReadStruct(Handler&& handler) {
    const int64_t end = ReadRecordEnd();
    T ins{};
    DataReader sub(*this, end);
    std::invoke(std::forward<Handler>(handler), ins, sub);
    return ins;
  }

 private:
  bool IsDataEnough(int64_t size) const { return reader_->Position() + size <= boundPos_; }
  void ConsumeData(int64_t size) const {
    if (!IsDataEnough(size)) throw OutOfBoundError();
  }

  template <class T>
  T Checked() {
    ConsumeData(sizeof(T));
    return reader_->Read<T>();
  }

  // Reads a record length and gives the absolute end of that record.
  int64_t ReadRecordEnd();
  std::span<const uint8_t> ReadCountedView();

  std::shared_ptr<LittleEndianReader> reader_;
  int64_t boundPos_;
};

}  // namespace quillet

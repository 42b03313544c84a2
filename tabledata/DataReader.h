#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
#include "tabledata/Utf8.h"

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

  // Every copy keeps the shared value reader alive on its own, even a copy of the nested reader
  // that ReadStruct lends to a handler.
  DataReader(const DataReader& other);
  DataReader& operator=(const DataReader& other);

  // Turns the two characters backslash and 'n' into a line feed in every text read.
  bool ConvertNewLine = false;

  // Checks the header from the current position: tag "QL", CombineFileVersion, the build
  // identifier when expectBuildID is given, and the MD5 of every byte after the digest field to
  // the end of the stream (not just to the bound). After OK the position is at the first body
  // byte; after another state it is just past the field that failed.
  FileState ReadHeader(std::optional<std::string_view> expectBuildID);
  // A null text expects no identifier: any one passes.
  FileState ReadHeader(const char* expectBuildID) {
    return expectBuildID ? ReadHeader(std::optional<std::string_view>(expectBuildID))
                         : ReadHeader(std::nullopt);
  }
  FileState ReadHeader(std::nullptr_t) { return ReadHeader(std::nullopt); }

  // The next field tag, or -1 when fewer than 4 bytes are left before the bound.
  int32_t ReadTag() {
    const int64_t next = reader_->position_ + 4;
    if (next <= directEnd_) [[likely]]
      return Direct<int32_t>(next);
    return reader_->ReadInt32OrEnd(boundPos_);
  }

  int32_t ReadInt32() { return Checked<int32_t>(); }
  uint32_t ReadUInt32() { return Checked<uint32_t>(); }
  int64_t ReadInt64() { return Checked<int64_t>(); }
  uint64_t ReadUInt64() { return Checked<uint64_t>(); }
  float ReadFloat() { return Checked<float>(); }
  bool ReadBool() { return Checked<uint8_t>() != 0; }

  std::vector<uint8_t> ReadBytes() {
    const auto view = ReadCountedView();
    return std::vector<uint8_t>(view.begin(), view.end());
  }
  std::string ReadString() {
    std::string text = DecodeUtf8(ReadCountedView());
    if (ConvertNewLine) ReplaceEscapedNewLines(text);
    return text;
  }

  // A signed 32-bit value taken as a value of T, whether T names it or not.
  template <class T>
  requires std::is_enum_v<T> T ReadEnum() {
    return static_cast<T>(static_cast<std::underlying_type_t<T>>(ReadInt32()));
  }

  // A nested record: its byte length, then its own field records, handed to handler through a
  // nested reader whose bound is the record's end. The position afterwards is wherever the
  // handler stopped, so the handler has to read the whole record.
  template <class T, class Handler>
  T ReadStruct(Handler&& handler) {
    const int64_t end = ReadRecordEnd();
    T ins{};
    DataReader sub(*this, end, Borrowed{});
    std::invoke(std::forward<Handler>(handler), ins, sub);
    return ins;
  }

 private:
  // A nested reader that lives only while this one waits for its handler, so it can use the value
  // reader without taking a share of it.
  struct Borrowed {};
  DataReader(DataReader& reader, int64_t boundpos, Borrowed)
      : ConvertNewLine(reader.ConvertNewLine),
        share_(reader.owner_ ? &reader.owner_ : reader.share_),
        reader_(reader.reader_),
        boundPos_(boundpos),
        direct_(reader.direct_),
        directLength_(reader.directLength_),
        directEnd_(std::min(boundpos, directLength_)) {}

  // Over bytes in memory, every read that ends at or before directEnd_ (the nearer of the bound
  // and the end of the bytes) can be served straight from them with one comparison; anything
  // else, and every read from a file, goes through the value reader's full checks.
  void SetUpDirectPath() {
    const auto bytes = reader_->MemoryBytes();
    direct_ = bytes.data();
    directLength_ = reader_->IsInMemory() ? static_cast<int64_t>(bytes.size()) : -1;
    directEnd_ = std::min(boundPos_, directLength_);
  }

  template <class T>
  T Direct(int64_t next) {
    T value;
    std::memcpy(&value, direct_ + reader_->position_, sizeof(T));
    reader_->position_ = next;
    return LittleEndianReader::FromLittleEndian(value);
  }

  const std::shared_ptr<LittleEndianReader>& Share() const { return owner_ ? owner_ : *share_; }

  // True when size more bytes end at or before the bound (signed 64-bit arithmetic).
  bool IsDataEnough(int64_t size) const { return reader_->Position() + size <= boundPos_; }

  // Consuming a value: refused with OutOfBoundError when IsDataEnough(sizeof(T)) is false, read
  // otherwise; the check and the read are one step so that bytes in memory need one comparison.
  template <class T>
  T Checked() {
    const int64_t next = reader_->position_ + static_cast<int64_t>(sizeof(T));
    if (next <= directEnd_) [[likely]]
      return Direct<T>(next);
    return reader_->ReadWithin<T>(boundPos_);
  }

  // Reads a record length and gives the absolute end of that record. The length field and the
  // record it announces both have to lie inside this scope: a record that claimed more (or a
  // negative length) would let its handler read the bytes that follow it as its own fields, or
  // hand them back to this reader as fields of the parent.
  int64_t ReadRecordEnd() {
    const int32_t length = Checked<int32_t>();
    if (length < 0 || !IsDataEnough(length)) RefuseRecord();
    return reader_->Position() + length;
  }
  // Steps back over the refused length, so that the bound error consumes nothing, and throws.
  [[noreturn]] void RefuseRecord();
  // Only the pair backslash + 'n' is an escape; pairs are taken left to right without overlap.
  static void ReplaceEscapedNewLines(std::string& text);

  // A signed 32-bit count, then that many bytes. A negative count passes the bound check and is
  // refused by the value reader.
  std::span<const uint8_t> ReadCountedView() {
    const int32_t count = Checked<int32_t>();
    const int64_t position = reader_->position_;
    if (count >= 0 && position + count <= directEnd_) [[likely]] {
      reader_->position_ = position + count;
      return {direct_ + position, static_cast<size_t>(count)};
    }
    return reader_->ReadViewWithin(count, boundPos_);  // the same bound check, then the bytes
  }

  std::shared_ptr<LittleEndianReader> owner_;                   // empty in a borrowed nested reader, which
  const std::shared_ptr<LittleEndianReader>* share_ = nullptr;  // points at an owner up the chain
  LittleEndianReader* reader_;
  int64_t boundPos_;
  const uint8_t* direct_ = nullptr;
  int64_t directLength_ = -1;  // -1: the stream is not in memory
  int64_t directEnd_ = -1;
};

}  // namespace quillet

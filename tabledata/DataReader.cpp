#include "tabledata/DataReader.h"

#include "tabledata/Md5.h"
#include "tabledata/Utf8.h"

namespace quillet {

namespace {

constexpr std::string_view kFileTag = "QL";

// Only the pair backslash + 'n' is an escape; pairs are taken left to right without overlap.
void ReplaceEscapedNewLines(std::string& text) {
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    if (text[in] == '\\' && in + 1 < text.size() && text[in + 1] == 'n') {
      text[out++] = '\n';
      ++in;
    } else {
      text[out++] = text[in];
    }
  }
  text.resize(out);
}

}  // namespace

DataReader::DataReader(std::shared_ptr<Stream> stream)
    : reader_(std::make_shared<LittleEndianReader>(stream)), boundPos_(stream->Length()) {}

DataReader::DataReader(std::shared_ptr<Stream> stream, int64_t boundpos)
    : reader_(std::make_shared<LittleEndianReader>(std::move(stream))), boundPos_(boundpos) {}

DataReader::DataReader(DataReader& reader, int64_t boundpos)
    : ConvertNewLine(reader.ConvertNewLine), reader_(reader.reader_), boundPos_(boundpos) {}

std::span<const uint8_t> DataReader::ReadCountedView() {
  ConsumeData(4);
  const int32_t count = reader_->ReadInt32();
  // A negative count passes here and is refused by the value reader.
  ConsumeData(count);
  return reader_->ReadView(count);
}

std::vector<uint8_t> DataReader::ReadBytes() {
  const auto view = ReadCountedView();
  return std::vector<uint8_t>(view.begin(), view.end());
}

std::string DataReader::ReadString() {
  std::string text = DecodeUtf8(ReadCountedView());
  if (ConvertNewLine) ReplaceEscapedNewLines(text);
  return text;
}

int64_t DataReader::ReadRecordEnd() {
  // The length field and the record it announces both have to lie inside this scope: a record
  // that claimed more (or a negative length) would let its handler read the bytes that follow it
  // as its own fields, or hand them back to this reader as fields of the parent.
  ConsumeData(4);
  const int64_t start = reader_->Position();
  const int32_t length = reader_->ReadInt32();
  if (length < 0 || !IsDataEnough(length)) {
    reader_->Seek(start);
    throw OutOfBoundError();
  }
  return reader_->Position() + length;
}

FileState DataReader::ReadHeader(std::optional<std::string_view> expectBuildID) {
  if (ReadString() != kFileTag) return FileState::InvalidTag;
  if (ReadInt32() != CombineFileVersion) return FileState::InvalidVersion;
  const std::string buildId = ReadString();
  if (expectBuildID && buildId != *expectBuildID) return FileState::InvalidType;
  const std::string digest = ReadString();

  // The digest covers the rest of the stream, whatever this reader's bound.
  const int64_t bodyStart = reader_->Position();
  Md5 md5;
  reader_->ReadToEnd([&md5](std::span<const uint8_t> bytes) { md5.Update(bytes); });
  reader_->Seek(bodyStart);
  return md5.FinishHex() == digest ? FileState::OK : FileState::InvalidData;
}

}  // namespace quillet

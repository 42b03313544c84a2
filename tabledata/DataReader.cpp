/*
 * Sets up table readers, keeps their shared value reader alive and checks the file header. Each
 * constructor settles the value reader and the bound before SetUpDirectPath derives the in-memory
 * limits from them. Copies and nested readers move one common position, so a read through one
 * advances the others. ReadHeader has to run before the body is read, as it expects the position
 * at the file tag.
 */
#include "tabledata/DataReader.h"

#include "tabledata/Md5.h"

namespace quillet {

namespace {

constexpr std::string_view kFileTag = "QL";

}  // namespace

// Compacts in place: out never overtakes in, so no unread character is overwritten. A backslash
// not followed by 'n', even at the very end, is kept.
void DataReader::ReplaceEscapedNewLines(std::string& text) {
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

// The stream is copied, not moved, because Length() is still needed for the bound. owner_ is
// declared before boundPos_, so a null stream is refused by the value reader's constructor before
// it is dereferenced here.
DataReader::DataReader(std::shared_ptr<Stream> stream)
    : owner_(std::make_shared<LittleEndianReader>(stream)),
      reader_(owner_.get()),
      boundPos_(stream->Length()) {
  SetUpDirectPath();
}

DataReader::DataReader(std::shared_ptr<Stream> stream, int64_t boundpos)
    : owner_(std::make_shared<LittleEndianReader>(std::move(stream))),
      reader_(owner_.get()),
      boundPos_(boundpos) {
  SetUpDirectPath();
}

// A sub-reader made by a caller may outlive its parent, so it keeps the value reader alive too.
DataReader::DataReader(DataReader& reader, int64_t boundpos)
    : ConvertNewLine(reader.ConvertNewLine),
      owner_(reader.Share()),
      reader_(reader.reader_),
      boundPos_(boundpos) {
  SetUpDirectPath();
}

DataReader::DataReader(const DataReader& other)
    : ConvertNewLine(other.ConvertNewLine),
      owner_(other.Share()),
      reader_(other.reader_),
      boundPos_(other.boundPos_),
      direct_(other.direct_),
      directLength_(other.directLength_),
      directEnd_(other.directEnd_) {}

DataReader& DataReader::operator=(const DataReader& other) {
  if (this != &other) {
    ConvertNewLine = other.ConvertNewLine;
    owner_ = other.Share();
    // This reader now holds its own share, so a pointer kept from a borrowed state must go; it
    // could outlive the owner it points at.
    share_ = nullptr;
    reader_ = other.reader_;
    boundPos_ = other.boundPos_;
    direct_ = other.direct_;
    directLength_ = other.directLength_;
    directEnd_ = other.directEnd_;
  }
  return *this;
}

void DataReader::RefuseRecord() {
  // The four bytes are the record length that ReadRecordEnd has just consumed.
  reader_->Seek(reader_->Position() - 4);
  throw OutOfBoundError();
}

FileState DataReader::ReadHeader(std::optional<std::string_view> expectBuildID) {
  // A header cut short does not give a state: the field reads throw once they pass the bound.
  if (ReadString() != kFileTag) return FileState::InvalidTag;
  if (ReadInt32() != CombineFileVersion) return FileState::InvalidVersion;
  const std::string buildId = ReadString();
  if (expectBuildID && buildId != *expectBuildID) return FileState::InvalidType;
  const std::string digest = ReadString();

  // The digest covers the rest of the stream, whatever this reader's bound.
  const int64_t bodyStart = reader_->Position();
  Md5 md5;
  reader_->ReadToEnd([&md5](std::span<const uint8_t> bytes) { md5.Update(bytes); });
  // Hashing ran to the end of the stream, so the position goes back for the caller to read the
  // body.
  reader_->Seek(bodyStart);
  return md5.FinishHex() == digest ? FileState::OK : FileState::InvalidData;
}

}  // namespace quillet

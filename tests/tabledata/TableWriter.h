#pragma once

// Writes the quillet table format for tests and benchmarks: header, field records, and nested
// records whose byte lengths are filled in when they are closed. It writes whatever it is told,
// so damaged files are built the same way as good ones.

#include <openssl/evp.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::testing {

class TableWriter {
 public:
  TableWriter& Int32(int32_t v) { return Put(v); }
  TableWriter& UInt32(uint32_t v) { return Put(v); }
  TableWriter& Int64(int64_t v) { return Put(v); }
  TableWriter& UInt64(uint64_t v) { return Put(v); }
  TableWriter& Float(float v) { return Put(v); }
  TableWriter& Bool(bool v) { return Byte(v ? 1 : 0); }
  TableWriter& Byte(uint8_t v) { return Put(v); }
  TableWriter& Tag(int32_t tag) { return Int32(tag); }
  TableWriter& Raw(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TableWriter& Raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // A counted block: signed 32-bit byte count, then the bytes.
  TableWriter& String(std::string_view text) {
    Int32(static_cast<int32_t>(text.size()));
    return Raw(text);
  }
  TableWriter& Bytes(const std::vector<uint8_t>& bytes) {
    Int32(static_cast<int32_t>(bytes.size()));
    return Raw(bytes);
  }

  // A nested record: a length slot now, filled with the record's byte length by EndRecord.
  TableWriter& BeginRecord() {
    open_.push_back(bytes_.size());
    return Int32(0);
  }
  TableWriter& EndRecord() {
    if (open_.empty()) throw std::logic_error("EndRecord without BeginRecord");
    const size_t slot = open_.back();
    open_.pop_back();
    const auto length = static_cast<int32_t>(bytes_.size() - slot - 4);
    std::memcpy(bytes_.data() + slot, &length, 4);
    return *this;
  }

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Result() const {
    if (!open_.empty()) throw std::logic_error("a record is still open");
    return bytes_;
  }

 private:
  template <class T>
  TableWriter& Put(T v) {
    // Tests run on little-endian machines only, which the static_assert below makes sure of.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
    return *this;
  }
  static_assert(std::endian::native == std::endian::little);

  std::vector<uint8_t> bytes_;
  std::vector<size_t> open_;
};

inline std::string Md5Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

// The header fields; a digest left empty is computed over the body.
struct Header {
  std::string tag = "QL";
  int32_t version = 4;
  std::string buildId = "build-1";
  std::optional<std::string> digest;
};

inline std::vector<uint8_t> TableFile(const Header& header, const std::vector<uint8_t>& body) {
  TableWriter w;
  w.String(header.tag).Int32(header.version).String(header.buildId);
  w.String(header.digest ? *header.digest : Md5Hex(body));
  w.Raw(body);
  return w.Result();
}

}  // namespace quillet::testing

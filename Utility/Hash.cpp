#include "Utility/Hash.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace Wrenfel {

namespace {

class Md5 {
 public:
  Md5() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1)
      throw std::runtime_error("MD5: cannot start a digest");
  }
  void Update(const void* data, std::size_t size) {
    if (size != 0 && EVP_DigestUpdate(ctx_.get(), data, size) != 1)
      throw std::runtime_error("MD5: digest failed");
  }
  std::string Finish() {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) throw std::runtime_error("MD5: digest failed");
    return Hash::HexEncode(std::span<const uint8_t>(digest, length));
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

}  // namespace

std::string Hash::MD5Sum(std::span<const uint8_t> buffer) {
  Md5 md5;
  md5.Update(buffer.data(), buffer.size());
  return md5.Finish();
}

std::string Hash::MD5Sum(std::string_view bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return md5.Finish();
}

std::string Hash::HexEncode(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string Hash::FileMD5(const std::string& filePath) {
  auto fail = [&](int error) {
    throw std::filesystem::filesystem_error("FileMD5", std::filesystem::path(filePath),
                                            std::error_code(error, std::generic_category()));
  };
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(filePath.c_str(), "rb"), std::fclose);
  if (!file) fail(errno);
  Md5 md5;
  char chunk[64 * 1024];
  for (;;) {
    std::size_t read = std::fread(chunk, 1, sizeof chunk, file.get());
    md5.Update(chunk, read);
    if (read < sizeof chunk) {
      if (std::ferror(file.get())) fail(errno ? errno : EIO);
      break;
    }
  }
  return md5.Finish();
}

}  // namespace Wrenfel

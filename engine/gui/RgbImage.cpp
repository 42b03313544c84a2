// 24-bit RGB images and their PNG form, through libpng.
#include "engine/gui/RgbImage.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/catalog/BundleStore.h"  // WriteFileAtomically

namespace engine {

// Holds 24-bit pixels in one tightly packed buffer and turns them into PNG bytes and back through
// libpng. Pixel access is bounds-checked and throws, while encoding and decoding give libpng small
// callbacks that move the bytes to and from a std::string in memory. On a libpng failure the error
// callback keeps the message and jumps back to the setjmp point of the running method, which frees
// the libpng structs and throws std::runtime_error.
RgbImage::RgbImage(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 3, 0) {}

RgbImage::Rgb RgbImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("RgbImage::At: outside the image");
  // The cast makes the index arithmetic run in std::size_t, so a large image does not overflow
  // int. In an image 4 pixels wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
  const auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
  return {p[0], p[1], p[2]};
}

void RgbImage::Set(int x, int y, Rgb color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("RgbImage::Set: outside the image");
  auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
  p[0] = color.r;
  p[1] = color.g;
  p[2] = color.b;
}

namespace {

// libpng requires that an error handler does not return, so this one keeps the message in the
// caller's string and jumps to the setjmp point.
void OnPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message ? message : "unknown libpng error";
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void FlushNothing(png_structp) {}

struct ReadCursor {
  const std::string* bytes;
  std::size_t offset = 0;
};
void ReadBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // offset never passes the size, so the subtraction cannot wrap. With 100 bytes and offset 96, a
  // request for 8 finds only 4 left and ends in png_error, which does not return.
  if (cursor->bytes->size() - cursor->offset < length) png_error(png, "the PNG data ends early");
  std::memcpy(data, cursor->bytes->data() + cursor->offset, length);
  cursor->offset += length;
}

}  // namespace

std::string RgbImage::EncodePng() const {
  if (width_ <= 0 || height_ <= 0) throw std::runtime_error("PNG encoding failed: the image is empty");
  std::string error, out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("PNG encoding failed: out of memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed: " + error);
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height_; ++y)
    png_write_row(png, const_cast<png_bytep>(&pixels_[static_cast<std::size_t>(y) * width_ * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void RgbImage::WritePng(const std::string& path) const {
  // Encoding finishes before the write starts, so an encoding failure leaves a file already at
  // path untouched.
  auto written = WriteFileAtomically(path, EncodePng());
  if (!written) throw std::runtime_error("Cannot write the PNG file " + path + ": " + written.Error());
}

RgbImage RgbImage::DecodePng(const std::string& bytes) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
    throw std::runtime_error("PNG decoding failed: not a PNG file");
  std::string error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::runtime_error("PNG decoding failed: out of memory");
  }
  // libpng leaves by longjmp, which skips destructors: everything that needs one lives here,
  // made before the jump point.
  struct State {
    RgbImage image;
    std::vector<png_bytep> rows;
    ReadCursor cursor;
  };
  auto state = std::make_unique<State>();
  state->cursor.bytes = &bytes;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("PNG decoding failed: " + error);
  }
  png_set_read_fn(png, &state->cursor, ReadBytes);
  // Bounds what a hostile header can make us allocate.
  png_set_user_limits(png, 8192, 8192);
  png_read_info(png, info);
  // These bring the colour types to three 8-bit samples: palettes and low-bit greys are expanded,
  // 16-bit samples cut to 8, alpha dropped without blending and grey copied to r, g and b. They
  // must be set before png_read_update_info, which makes the reported row size match the output.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  auto& image = state->image;
  image = RgbImage(static_cast<int>(png_get_image_width(png, info)),
                   static_cast<int>(png_get_image_height(png, info)));
  // png_read_image writes whole rows through the pointers set up below, so rows longer than width
  // * 3 would overrun the pixel buffer.
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(image.width_) * 3)
    png_error(png, "unexpected row size");
  state->rows.resize(image.height_);
  for (int y = 0; y < image.height_; ++y)
    state->rows[y] = &image.pixels_[static_cast<std::size_t>(y) * image.width_ * 3];
  png_read_image(png, state->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // image is a reference into state, so without std::move the pixels would be copied.
  return std::move(image);
}

}  // namespace engine

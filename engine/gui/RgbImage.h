#pragma once
// A 24-bit RGB image without mipmap levels: what a screen capture fills, encoded as PNG.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gui/GuiTypes.h"

namespace engine {

class RgbImage {
 public:
  RgbImage() = default;
  // Black, width x height (negative sizes count as 0).
  RgbImage(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Row after row from the top, three bytes (r, g, b) per pixel.
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  std::vector<std::uint8_t>& Pixels() { return pixels_; }

  struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
  };
  Rgb At(int x, int y) const;
  void Set(int x, int y, Rgb color);

  // Copies the screen's pixels inside rect (the last drawn frame of the open Display) into this
  // image with their top left at (destX, destY); what falls outside either is left out.
  void ReadScreen(const Rect& rect, int destX, int destY);

  // The PNG file bytes (8-bit RGB). Throws std::runtime_error when libpng fails.
  std::string EncodePng() const;
  // Writes EncodePng() to path, replacing a file there (through a temporary file and a rename).
  // Throws std::runtime_error naming the path when it cannot be written.
  void WritePng(const std::string& path) const;
  // Reads a PNG file's bytes (any colour type, converted to 8-bit RGB). Throws std::runtime_error.
  static RgbImage DecodePng(const std::string& bytes);

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace engine

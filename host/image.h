// image.h - an image in host memory: interleaved 8-bit planes (red, green,
// blue and, when it has one, transparency), and an optional selection mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Image {
  int width = 0;
  int height = 0;
  int planes = 0;                    // 3 (RGB) or 4 (RGB and transparency)
  std::vector<std::uint8_t> pixels;  // height rows of width pixels of planes bytes
};

// One byte a pixel, 0 not selected to 255 fully selected; empty: no selection.
using SelectionMask = std::vector<std::uint8_t>;

inline std::size_t PixelCount(const Image& image) {
  return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

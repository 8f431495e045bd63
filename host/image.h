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
  // When not null, the pixels lie here instead (memory shared with the
  // command, owned by the caller), and pixels is empty.
  std::uint8_t* shared = nullptr;
};

inline std::uint8_t* PixelData(Image& image) {
  return image.shared != nullptr ? image.shared : image.pixels.data();
}
inline const std::uint8_t* PixelData(const Image& image) {
  return image.shared != nullptr ? image.shared : image.pixels.data();
}

// One byte a pixel, 0 not selected to 255 fully selected; empty: no selection.
using SelectionMask = std::vector<std::uint8_t>;

inline std::size_t PixelCount(const Image& image) {
  return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

// An image that owns a copy of the pixels, wherever they lie.
inline Image OwnedCopy(const Image& image) {
  Image copy;
  copy.width = image.width;
  copy.height = image.height;
  copy.planes = image.planes;
  const std::uint8_t* from = PixelData(image);
  copy.pixels.assign(from, from + PixelCount(image) * static_cast<std::size_t>(image.planes));
  return copy;
}

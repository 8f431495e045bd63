// deep_levels.cpp - levels, the strip and the interpolated tables.
#include "gimp/deep_levels.h"

#include <cmath>

#include "host/protocol.h"

namespace {

// Rounds up so that the strip has a pixel for each of the 256 levels: a width of 100 gives 355 /
// 100 = 3 rows, a width of 300 gives one. The width must not be zero, which LevelsWithStrip checks
// before it calls.
std::uint32_t StripRows(std::uint32_t width) { return (256 + width - 1) / width; }

}  // namespace

std::uint8_t NearestLevel(float value) {
  // Written as a negated test because NaN fails every comparison: it leaves here as 0 instead of
  // reaching lround.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(static_cast<double>(value) * 255.0));
}

bool LevelsWithStrip(const float* values, std::uint32_t width, std::uint32_t height,
                     std::uint32_t planes, LevelImage* image, std::string* error) {
  if (width == 0 || height == 0 || (planes != 3 && planes != 4)) {
    *error = "the layer is empty";
    return false;
  }
  const std::uint32_t rows = StripRows(width);
  // Tested by subtraction first, so height + rows is formed only once it is known to stay within
  // kMostImageSide.
  if (height > kMostImageSide - rows ||
      !ImageFieldsValid(width, height + rows, planes, error)) {
    *error = "the layer (" + std::to_string(width) + " x " + std::to_string(height) +
             ") is larger than the module's host takes at more than 8 bits a plane";
    return false;
  }
  image->width = width;
  image->layerHeight = height;
  image->height = height + rows;
  image->planes = planes;
  const std::size_t layerValues = static_cast<std::size_t>(width) * height * planes;
  const std::size_t allPixels = static_cast<std::size_t>(width) * image->height;
  // The fill with zeros also settles the strip's spare pixels: at width 100 its 3 rows hold 300
  // pixels, and the last 44 stay zero.
  image->pixels.assign(allPixels * planes, 0);
  for (std::size_t i = 0; i < layerValues; ++i) image->pixels[i] = NearestLevel(values[i]);
  std::uint8_t* strip = image->pixels.data() + layerValues;
  for (std::size_t v = 0; v < 256; ++v) {
    // Strip pixel v holds level v in all three colour planes, running on from row to row;
    // TablesOffLevelStrip relies on this order.
    for (std::uint32_t p = 0; p < 3; ++p) strip[v * planes + p] = static_cast<std::uint8_t>(v);
    if (planes == 4) strip[v * planes + 3] = 255;
  }
  // Counts the whole layer to begin with; RunDeep then puts in a mask worked out from these
  // levels.
  SetLayerMask(image, {});
  return true;
}

void SetLayerMask(LevelImage* image, const std::vector<std::uint8_t>& layerMask) {
  const std::size_t layerPixels = static_cast<std::size_t>(image->width) * image->layerHeight;
  image->mask.assign(static_cast<std::size_t>(image->width) * image->height, 0);
  for (std::size_t i = 0; i < layerPixels; ++i) {
    // A mask of another size than the layer, the empty one included, counts as 255 throughout. The
    // loop ends at the layer's last pixel, so the strip keeps its zeros.
    image->mask[i] = layerMask.size() == layerPixels ? layerMask[i] : 255;
  }
}

LevelTables TablesOffLevelStrip(const LevelImage& image, const std::uint8_t* after) {
  const std::uint8_t* strip =
      after + static_cast<std::size_t>(image.width) * image.layerHeight * image.planes;
  LevelTables tables;
  for (std::size_t v = 0; v < 256; ++v) {
    for (std::size_t p = 0; p < 3; ++p) tables.planes[p][v] = strip[v * image.planes + p];
  }
  return tables;
}

float ThroughTable(const std::array<std::uint8_t, 256>& table, float value) {
  if (std::isnan(value)) return value;
  const double x = static_cast<double>(value) * 255.0;
  if (x <= 0.0) return static_cast<float>((table[0] + x) / 255.0);
  if (x >= 255.0) return static_cast<float>((table[255] + (x - 255.0)) / 255.0);
  // Truncation rounds down, as x lies between 0 and 255 here. A value of 0.5 gives x = 127.5, low
  // 127 and part 0.5; with entries 100 and 104 the result is 102 / 255 = 0.4.
  const auto low = static_cast<std::size_t>(x);
  const double part = x - static_cast<double>(low);
  const double from = table[low];
  const double to = low < 255 ? table[low + 1] : from;
  return static_cast<float>((from + (to - from) * part) / 255.0);
}

void MapValues(float* values, std::size_t pixels, std::uint32_t planes,
               const LevelTables& tables) {
  for (std::size_t i = 0; i < pixels; ++i) {
    float* pixel = values + i * planes;
    for (std::size_t p = 0; p < 3; ++p) pixel[p] = ThroughTable(tables.planes[p], pixel[p]);
  }
}

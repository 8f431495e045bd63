// stand_in.cpp - the grid, the layout and the nearest-neighbour sampling.
#include "command/grade/stand_in.h"

#include <algorithm>
#include <cmath>

namespace {

// Packs samples of a whole series into one image and reads the resulting tables back from its
// first row. SeriesGrid picks the sample grid, LayOutStandIn makes the image and draws the strip,
// and SampleInto then fills one image's block at a time. Blocks follow each other without gaps
// from the second row on, so one may begin in the middle of a row. KeepFirstImages relies on that
// to shorten the series with a single copy.
constexpr std::uint8_t kSelected = 255;

// The source index of sample j of n over a side of `side`: the pixel under
// the middle of the j-th of n equal cells. n == side gives j itself.
std::uint32_t Nearest(std::uint32_t j, std::uint32_t n, std::uint32_t side) {
  // Three samples over a side of 10 take pixels 1, 5 and 8. The result stays below side for any j
  // below n.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(2 * j + 1) * side) / (2ull * n));
}

}  // namespace

SampleGrid SeriesGrid(const std::vector<ImageSize>& sizes, std::uint64_t mostSamples) {
  if (sizes.empty()) return {};
  // At least one sample each, even for a series with more images than samples allowed.
  std::uint64_t each = std::max<std::uint64_t>(1, mostSamples / sizes.size());
  ImageSize largest = sizes[0];
  for (const ImageSize& s : sizes) {
    if (static_cast<std::uint64_t>(s.width) * s.height >
        static_cast<std::uint64_t>(largest.width) * largest.height) {
      largest = s;
    }
  }
  std::uint64_t pixels = static_cast<std::uint64_t>(largest.width) * largest.height;
  if (pixels <= each) return {largest.width, largest.height};
  // The root spreads the cut over both sides: 4000 x 3000 with 3,000,000 samples allowed scales by
  // 0.5 to 2000 x 1500.
  double scale = std::sqrt(static_cast<double>(each) / static_cast<double>(pixels));
  SampleGrid grid;
  grid.width = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::floor(largest.width * scale)), 1, largest.width);
  // Divided out of the share rather than scaled, which gives back samples lost in rounding the
  // width down.
  grid.height = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(each / grid.width, 1, largest.height));
  return grid;
}

StandIn LayOutStandIn(SampleGrid grid, std::size_t images) {
  StandIn s;
  s.grid = grid;
  s.images = images;
  std::uint64_t samples = grid.samples() * images;
  // Never under 256, or the strip would not fit in the first row. 5000 samples give a width of
  // 4096 and 3 rows, one for the strip and two for samples.
  s.width = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(samples, 256, kStandInWidth));
  s.height = static_cast<std::uint32_t>(1 + (samples + s.width - 1) / s.width);
  std::size_t pixels = static_cast<std::size_t>(s.width) * s.height;
  s.rgb.assign(pixels * 3, 0);
  s.mask.assign(pixels, 0);
  for (std::size_t v = 0; v < 256; ++v) {
    for (std::size_t p = 0; p < 3; ++p) s.rgb[v * 3 + p] = static_cast<std::uint8_t>(v);
  }
  return s;
}

void SampleInto(StandIn* s, std::size_t index, const std::uint8_t* pixels, std::uint32_t width,
                std::uint32_t height, std::uint32_t planes, const std::uint8_t* mask) {
  const SampleGrid& g = s->grid;
  // Skips the strip's row and the blocks before this one; index must be below the number of images
  // laid out.
  std::size_t at = s->width + index * static_cast<std::size_t>(g.samples());
  std::vector<std::uint32_t> columns(g.width);
  for (std::uint32_t j = 0; j < g.width; ++j) columns[j] = Nearest(j, g.width, width);
  for (std::uint32_t k = 0; k < g.height; ++k) {
    std::size_t row = static_cast<std::size_t>(Nearest(k, g.height, height)) * width;
    for (std::uint32_t j = 0; j < g.width; ++j, ++at) {
      std::size_t from = row + columns[j];
      for (std::size_t p = 0; p < 3; ++p) s->rgb[at * 3 + p] = pixels[from * planes + p];
      s->mask[at] = mask != nullptr ? mask[from] : kSelected;
    }
  }
}

StandIn KeepFirstImages(const StandIn& from, std::size_t images) {
  StandIn s = LayOutStandIn(from.grid, images);
  std::size_t samples = static_cast<std::size_t>(from.grid.samples()) * images;
  // Fewer samples can make the new image narrower, so each side skips a first row of its own
  // width. images must not exceed what from holds.
  std::copy_n(from.rgb.begin() + static_cast<std::ptrdiff_t>(from.width) * 3, samples * 3,
              s.rgb.begin() + static_cast<std::ptrdiff_t>(s.width) * 3);
  std::copy_n(from.mask.begin() + from.width, samples, s.mask.begin() + s.width);
  return s;
}

LevelTables TablesOffStrip(const std::uint8_t* rgb) {
  LevelTables t;
  for (std::size_t v = 0; v < 256; ++v) {
    for (std::size_t p = 0; p < 3; ++p) t.planes[p][v] = rgb[v * 3 + p];
  }
  return t;
}

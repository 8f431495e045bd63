// bench_work.cpp - the scene and the timed work shared by the benchmarks.
#include "bench/bench_work.h"

#include <cstdlib>
#include <cstring>

#include "stats/kernels.h"

// Builds a synthetic RGB image and a table for each plane, then offers the kernels, the simple
// loops and the baselines as calls over that one image. MakeBenchImage must have succeeded before
// the others run, since they use the buffers without a check, and FreeBenchImage ends their use.
// Rows follow each other without padding, three bytes a pixel, which lets the simple loops walk
// the buffer as one flat array.
bool MakeBenchImage(BenchImage& image) {
  image.input = static_cast<std::uint8_t*>(std::malloc(kBenchBytes));
  image.output = static_cast<std::uint8_t*>(std::malloc(kBenchBytes));
  if (image.input == nullptr || image.output == nullptr) {
    FreeBenchImage(image);
    return false;
  }
  // Smooth gradients with a little noise: long runs of nearby levels, as in
  // a photograph, which is what makes a naive count stall on its counters.
  std::uint32_t noise = 12345;
  for (std::int32_t y = 0; y < kBenchRows; ++y) {
    std::uint8_t* row = image.input + static_cast<std::ptrdiff_t>(y) * kBenchRowBytes;
    for (std::int32_t x = 0; x < kBenchColumns; ++x) {
      // Unsigned arithmetic wraps, so the fixed seed gives the same scene in each run. Three bits
      // of the state give 0 to 7, hence a jitter from -3 to 4.
      noise = noise * 1103515245u + 12345u;
      const int jitter = static_cast<int>((noise >> 16) & 7u) - 3;
      // The mask wraps instead of clamping: at x = 0 a jitter of -3 becomes 253.
      row[3 * x] = static_cast<std::uint8_t>(((x >> 5) + jitter) & 0xFF);
      row[3 * x + 1] = static_cast<std::uint8_t>(((y >> 5) + jitter) & 0xFF);
      row[3 * x + 2] = static_cast<std::uint8_t>((((x + y) >> 6) + jitter) & 0xFF);
    }
  }
  // Writing the whole buffer here makes its pages present before timing, so first-touch faults do
  // not count against the first copy.
  std::memset(image.output, 0, kBenchBytes);
  for (int plane = 0; plane < 3; ++plane) {
    for (int level = 0; level < kLevelCount; ++level) {
      // The mask keeps entries within a byte: for level 255 plane 0 gives 170 + 17 = 187, while
      // plane 1 gives 272, which wraps to 16.
      image.tables[plane][level] = static_cast<std::int16_t>((level * (plane + 2) / 3 + 17) & 0xFF);
    }
  }
  return true;
}

void FreeBenchImage(BenchImage& image) {
  std::free(image.input);
  std::free(image.output);
  image.input = image.output = nullptr;
}

std::uint64_t PlainRead(const BenchImage& image) {
  std::uint64_t sum = 0;
  // The size is a multiple of 8, so no tail is left over.
  for (std::size_t k = 0; k + 8 <= kBenchBytes; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, image.input + k, sizeof word);
    sum += word;
  }
  return sum;
}

void PlainCopy(BenchImage& image) { std::memcpy(image.output, image.input, kBenchBytes); }

std::uint32_t CountImage(const BenchImage& image) {
  ChannelHistogram red{}, green{}, blue{};
  CountLevels(image.input, kBenchRowBytes, nullptr, 0, kBenchRows, kBenchColumns, red, green,
              blue);
  return red[0] + green[128] + blue[255];
}

void ApplyImage(BenchImage& image) {
  MapLevels(image.input, kBenchRowBytes, image.output, kBenchRowBytes, kBenchRows, kBenchColumns,
            image.tables[0], image.tables[1], image.tables[2]);
}

std::uint32_t SimpleCountImage(const BenchImage& image) {
  ChannelHistogram red{}, green{}, blue{};
  for (std::size_t k = 0; k < kBenchBytes; k += 3) {
    ++red[image.input[k]];
    ++green[image.input[k + 1]];
    ++blue[image.input[k + 2]];
  }
  return red[0] + green[128] + blue[255];
}

void SimpleApplyImage(BenchImage& image) {
  for (std::size_t k = 0; k < kBenchBytes; k += 3) {
    image.output[k] = static_cast<std::uint8_t>(image.tables[0][image.input[k]]);
    image.output[k + 1] = static_cast<std::uint8_t>(image.tables[1][image.input[k + 1]]);
    image.output[k + 2] = static_cast<std::uint8_t>(image.tables[2][image.input[k + 2]]);
  }
}

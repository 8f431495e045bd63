// count_levels.cpp - the counting loop of both passes.
//
// Photographs hold long stretches of nearby levels, so a plain count keeps
// incrementing the same few counters and each increment waits for the one
// before. Two sets of counters take turns pixel by pixel to halve those
// chains, and pixels are read four at a time as three 32-bit words (twelve
// bytes) rather than byte by byte. The sets are summed into the caller's
// histograms at the end. Reads only the rows x columns pixels (and mask
// bytes) it is given; the counters live on the stack.
#include <cstring>

#include "stats/kernels.h"

namespace {

// One set of counters; the padding keeps the two sets from sitting a
// multiple of 4096 bytes apart, where their accesses would alias.
struct alignas(64) CounterSet {
  std::uint32_t plane[3][kLevelCount];
  std::uint32_t padding[16];
};

struct Counters {
  CounterSet set[2];
};

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void CountRow(const std::uint8_t* row, std::int32_t columns, Counters& c) {
  std::uint32_t(&a)[3][kLevelCount] = c.set[0].plane;
  std::uint32_t(&b)[3][kLevelCount] = c.set[1].plane;
  std::int32_t x = 0;
  const std::uint8_t* p = row;
  // Pixels 0 and 2 of each group of four go to set a, 1 and 3 to set b.
  for (; x + 4 <= columns; x += 4, p += 12) {
    const std::uint32_t w0 = Load32(p);
    const std::uint32_t w1 = Load32(p + 4);
    const std::uint32_t w2 = Load32(p + 8);
    ++a[0][w0 & 0xFF];
    ++a[1][(w0 >> 8) & 0xFF];
    ++a[2][(w0 >> 16) & 0xFF];
    ++b[0][w0 >> 24];
    ++b[1][w1 & 0xFF];
    ++b[2][(w1 >> 8) & 0xFF];
    ++a[0][(w1 >> 16) & 0xFF];
    ++a[1][w1 >> 24];
    ++a[2][w2 & 0xFF];
    ++b[0][(w2 >> 8) & 0xFF];
    ++b[1][(w2 >> 16) & 0xFF];
    ++b[2][w2 >> 24];
  }
  for (; x < columns; ++x, p += 3) {
    ++a[0][p[0]];
    ++a[1][p[1]];
    ++a[2][p[2]];
  }
}

void CountMaskedRow(const std::uint8_t* row, const std::uint8_t* maskRow, std::int32_t columns,
                    Counters& c) {
  for (std::int32_t x = 0; x < columns; ++x) {
    if (maskRow[x] <= 128) continue;
    const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
    std::uint32_t(&s)[3][kLevelCount] = c.set[x & 1].plane;
    ++s[0][p[0]];
    ++s[1][p[1]];
    ++s[2][p[2]];
  }
}

}  // namespace

void CountLevels(const std::uint8_t* pixels, std::ptrdiff_t rowBytes, const std::uint8_t* mask,
                 std::ptrdiff_t maskRowBytes, std::int32_t rows, std::int32_t columns,
                 ChannelHistogram& red, ChannelHistogram& green, ChannelHistogram& blue) {
  Counters counters;
  std::memset(&counters, 0, sizeof counters);
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * rowBytes;
    if (mask != nullptr) {
      CountMaskedRow(row, mask + static_cast<std::ptrdiff_t>(y) * maskRowBytes, columns, counters);
    } else {
      CountRow(row, columns, counters);
    }
  }
  ChannelHistogram* planes[3] = {&red, &green, &blue};
  for (int plane = 0; plane < 3; ++plane) {
    for (int level = 0; level < kLevelCount; ++level) {
      (*planes[plane])[level] +=
          counters.set[0].plane[plane][level] + counters.set[1].plane[plane][level];
    }
  }
}

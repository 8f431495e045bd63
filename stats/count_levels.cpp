// count_levels.cpp - the counting loop of both passes.
//
// Four sets of counters take turns pixel by pixel, so that runs of equal
// levels (flat areas of a photograph) do not make each increment wait for the
// one before; the sets are summed into the caller's histograms at the end.
// Reads only the rows x columns pixels (and mask bytes) it is given.
#include <cstring>

#include "stats/kernels.h"

namespace {

constexpr int kLanes = 4;

struct LaneCounters {
  std::uint32_t level[kLanes][3][kLevelCount];
};

inline void CountRow(const std::uint8_t* row, std::int32_t columns, LaneCounters& c) {
  std::int32_t x = 0;
  for (; x + kLanes <= columns; x += kLanes) {
    const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
    ++c.level[0][0][p[0]];
    ++c.level[0][1][p[1]];
    ++c.level[0][2][p[2]];
    ++c.level[1][0][p[3]];
    ++c.level[1][1][p[4]];
    ++c.level[1][2][p[5]];
    ++c.level[2][0][p[6]];
    ++c.level[2][1][p[7]];
    ++c.level[2][2][p[8]];
    ++c.level[3][0][p[9]];
    ++c.level[3][1][p[10]];
    ++c.level[3][2][p[11]];
  }
  for (; x < columns; ++x) {
    const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
    ++c.level[0][0][p[0]];
    ++c.level[0][1][p[1]];
    ++c.level[0][2][p[2]];
  }
}

inline void CountMaskedRow(const std::uint8_t* row, const std::uint8_t* maskRow,
                           std::int32_t columns, LaneCounters& c) {
  for (std::int32_t x = 0; x < columns; ++x) {
    if (maskRow[x] <= 128) continue;
    const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
    const int lane = x & (kLanes - 1);
    ++c.level[lane][0][p[0]];
    ++c.level[lane][1][p[1]];
    ++c.level[lane][2][p[2]];
  }
}

}  // namespace

void CountLevels(const std::uint8_t* pixels, std::ptrdiff_t rowBytes, const std::uint8_t* mask,
                 std::ptrdiff_t maskRowBytes, std::int32_t rows, std::int32_t columns,
                 ChannelHistogram& red, ChannelHistogram& green, ChannelHistogram& blue) {
  LaneCounters counters;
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
      std::uint32_t sum = 0;
      for (int lane = 0; lane < kLanes; ++lane) sum += counters.level[lane][plane][level];
      (*planes[plane])[level] += sum;
    }
  }
}

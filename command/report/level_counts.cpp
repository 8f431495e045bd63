// level_counts.cpp - one pass over the pixels.
#include "command/report/level_counts.h"

// Each selected pixel adds one to a bin in all three planes and one to pixels, so every plane's
// bins sum to that total; planes must be at least 3.
LevelCounts TallyLevels(const std::uint8_t* pixels, std::size_t pixelCount, std::uint32_t planes,
                        const std::vector<std::uint8_t>* mask) {
  LevelCounts tally;
  const bool masked = mask != nullptr && mask->size() >= pixelCount;
  const std::uint8_t* p = pixels;
  for (std::size_t i = 0; i < pixelCount; ++i, p += planes) {
    if (masked && (*mask)[i] <= 128) continue;
    ++tally.counts[0][p[0]];
    ++tally.counts[1][p[1]];
    ++tally.counts[2][p[2]];
    ++tally.pixels;
  }
  return tally;
}

// normalise_histogram.cpp - counts to shares of the counted pixels.
#include "stats/histograms.h"

std::uint32_t PixelCount(const ChannelHistogram& red) {
  std::uint32_t sum = 0;
  for (std::uint32_t count : red) sum += count;
  return sum;
}

void NormaliseHistogram(const ChannelHistogram& counts, std::uint32_t pixelCount,
                        ChannelDistribution& distribution) {
  // Double precision holds every 32-bit count exactly; 0/0 is the NaN the
  // matching walk knows how to pass over.
  const double divisor = static_cast<double>(pixelCount);
  for (int level = 0; level < kLevelCount; ++level) {
    distribution[level] = RoundedToFloat(static_cast<double>(counts[level]) / divisor);
  }
}

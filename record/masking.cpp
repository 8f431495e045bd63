// masking.cpp - the pseudo-random multipliers laid over the stored values and
// taken off again, and the seed slot read back as a seed.
#include <cmath>

#include "record/statistics_record.h"

namespace {

constexpr double kEvenShare = 1.0 / 256.0;

// Meets every value with its own draw, in the writer's order: level by level,
// red, green, blue, red copy.
template <typename Step>
void WalkDraws(ChannelDistribution& red, ChannelDistribution& green, ChannelDistribution& blue,
               ChannelDistribution& redCopy, std::uint32_t seed, Step step) {
  MaskGenerator generator;
  SeedMaskGenerator(generator, seed);
  ChannelDistribution* arrays[4] = {&red, &green, &blue, &redCopy};
  for (int level = 0; level < kLevelCount; ++level) {
    for (ChannelDistribution* values : arrays) {
      float& v = (*values)[level];
      v = RoundedToFloat(step(static_cast<double>(v), DrawMultiplier(generator)));
    }
  }
}

}  // namespace

void MaskDistributions(ChannelDistribution& red, ChannelDistribution& green,
                       ChannelDistribution& blue, ChannelDistribution& redCopy,
                       std::uint32_t seed) {
  WalkDraws(red, green, blue, redCopy, seed,
            [](double v, std::uint32_t draw) { return (v - kEvenShare) * draw; });
}

void UnmaskDistributions(ChannelDistribution& red, ChannelDistribution& green,
                         ChannelDistribution& blue, ChannelDistribution& redCopy,
                         std::uint32_t seed) {
  WalkDraws(red, green, blue, redCopy, seed,
            [](double v, std::uint32_t draw) { return v / draw + kEvenShare; });
}

bool SeedOfSlot(float slot, std::uint32_t* seed) {
  // The comparisons come first: they reject NaN and every value whose
  // conversion to an integer would not fit.
  if (!(slot >= 0.0f && slot <= static_cast<float>(kSeedLimit))) return false;
  if (std::floor(slot) != slot) return false;
  *seed = static_cast<std::uint32_t>(slot);
  return true;
}

void RebuildSeedEntry(ChannelDistribution& red) {
  float sum = 1e-7f;
  for (int level = 0; level < kLevelCount; ++level) {
    if (level != kSeedEntry) sum = RoundedToFloat(static_cast<double>(sum) + red[level]);
  }
  red[kSeedEntry] = RoundedToFloat(1.0 - static_cast<double>(sum));
}

// The statistics record on its own: the generator's fixed sequence, the
// placement, and which seed slots a reader accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "record/statistics_record.h"

namespace {

// Each call seeds a fresh generator, so the n values depend on the seed alone and not on draws
// made by an earlier test.
std::vector<std::uint32_t> Draws(std::uint32_t seed, int n) {
  MaskGenerator generator;
  SeedMaskGenerator(generator, seed);
  std::vector<std::uint32_t> draws;
  for (int k = 0; k < n; ++k) draws.push_back(DrawMultiplier(generator));
  return draws;
}

TEST(StatsGenerator, FixedSequenceForASeed) {
  EXPECT_EQ(Draws(1, 5), (std::vector<std::uint32_t>{41, 18467, 6334, 26500, 19169}));
  // 2960000 is 80000 * 37, the seed that the clock reading 1700000000 gives in StatsSeed below.
  EXPECT_EQ(Draws(2960000, 4), (std::vector<std::uint32_t>{32361, 20226, 17792, 2711}));
}

TEST(StatsGenerator, ZeroDrawIsDrawnAgain) {
  // Seed 20057 makes the first raw draw 0; it is skipped, not returned.
  EXPECT_EQ(Draws(20057, 3), (std::vector<std::uint32_t>{7834, 4845, 448}));
}

TEST(StatsSeed, FromClockStaysBelowFloatLimit) {
  // 1700000000 is 19675 whole days of 86400 seconds plus 80000 seconds, and only that remainder is
  // multiplied by 37.
  EXPECT_EQ(SeedFromClock(1700000000), 80000u * 37u);
  EXPECT_EQ(SeedFromClock(86399), 86399u * 37u);
  EXPECT_EQ(SeedFromClock(86400), 0u);
  // A plain C++ remainder would be -1 here; the reading has to wrap to the last second of a day
  // instead.
  EXPECT_EQ(SeedFromClock(-1), 86399u * 37u);
  EXPECT_LE(SeedFromClock(86399), kSeedLimit);
}

TEST(StatsPlacement, ScatterIsOneToOneAndGatherInvertsIt) {
  ChannelDistribution arrays[4];
  for (int a = 0; a < 4; ++a) {
    // Each value names its source: 256 * array + level, so 775 is array 3, level 7, and 276 is
    // array 1, level 20. All are whole numbers below 1024, exact in a float.
    for (int i = 0; i < kLevelCount; ++i) arrays[a][i] = static_cast<float>(256 * a + i);
  }
  StatisticsRecord record;
  // No source array holds -1, so a slot that the scatter misses stays recognisable.
  record.fill(-1.0f);
  ScatterRecord(arrays[0], arrays[1], arrays[2], arrays[3], record);
  std::set<float> seen(record.begin(), record.end());
  EXPECT_EQ(seen.size(), 1024u);
  EXPECT_EQ(seen.count(-1.0f), 0u);
  // The slots the format documentation names.
  EXPECT_EQ(record[5], 0.0f);      // red level 0
  EXPECT_EQ(record[256], 7.0f);    // red level 7, the seed entry
  EXPECT_EQ(record[0], 775.0f);    // red copy level 7
  EXPECT_EQ(record[393], 276.0f);  // green level 20

  ChannelDistribution back[4];
  GatherRecord(back[0], back[1], back[2], back[3], record);
  for (int a = 0; a < 4; ++a) EXPECT_EQ(back[a], arrays[a]) << a;
}

TEST(StatsSeedSlot, AcceptsOnlyWholeNumbersBelowTwoToThe24) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float slot;
    bool accepted;
    std::uint32_t seed;
  };
  // 16777215 is 2^24 - 1, the largest slot accepted; from 2^24 upwards a float no longer tells
  // every whole number from its neighbour.
  const Case cases[] = {
      {0.0f, true, 0},
      {2960000.0f, true, 2960000},
      {16777215.0f, true, 16777215},
      {16777216.0f, false, 0},
      {1e30f, false, 0},
      {-1.0f, false, 0},
      {0.5f, false, 0},
      {2960000.5f, false, 0},
      {std::numeric_limits<float>::quiet_NaN(), false, 0},
      {inf, false, 0},
      {-inf, false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 12345, so accepting a slot without storing its seed fails the check below.
    std::uint32_t seed = 12345;
    EXPECT_EQ(SeedOfSlot(c.slot, &seed), c.accepted) << c.slot;
    if (c.accepted) EXPECT_EQ(seed, c.seed) << c.slot;
  }
}

}  // namespace

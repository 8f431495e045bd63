// The matching walk against numbers worked by hand: the sixteen-pixel walk
// of docs/matching.md in its table and balance, and the cases that exercise
// each end of the walk, the balance, the look-ahead at the top of the scale,
// gaps and masses that are NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "stats/match_table.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Masses {
  std::vector<std::pair<int, float>> levels;  // every other level has mass 0
  float rest = 0.0f;                          // mass of the levels not listed
};

ChannelDistribution Fill(const Masses& masses) {
  ChannelDistribution d;
  d.fill(masses.rest);
  for (auto [level, mass] : masses.levels) d[level] = mass;
  return d;
}

struct WalkCase {
  std::string name;
  Masses current;
  Masses target;
  std::vector<std::pair<int, std::uint32_t>> counts;
  std::function<int(int)> expected;  // table entry of each level
  std::int64_t balance;
};

std::vector<WalkCase> Cases() {
  const auto sixteenths = [](std::vector<int> n) {
    Masses m;
    for (int level = 0; level < static_cast<int>(n.size()); ++level) {
      m.levels.push_back({level, static_cast<float>(n[level]) / 16.0f});
    }
    return m;
  };
  const std::vector<int> byHand = {0, 1, 2, 4, 5, 5, 6};
  return {
      // docs/matching.md, step for step: two-level look-aheads both ways, a
      // run of four going up, a positive balance keeping the lower level.
      {"SixteenPixelsBalanceAndLookAhead", sixteenths({4, 0, 2, 6, 1, 2, 1}), sixteenths({1, 4, 3, 1, 2, 3, 2}),
       {{0, 4}, {2, 2}, {3, 6}, {4, 1}, {5, 2}, {6, 1}},
       [byHand](int k) { return k < 7 ? byHand[k] : k; }, 2},
      {"IdenticalGiveIdentity", sixteenths({3, 5, 0, 8}), sixteenths({3, 5, 0, 8}),
       {{0, 3}, {1, 5}, {3, 8}}, [](int k) { return k; }, 0},
      {"NaNCurrentGivesIdentity", Masses{{}, kNaN}, sixteenths({1, 15}), {},
       [](int k) { return k; }, 0},
      {"NaNTargetGivesIdentity", sixteenths({8, 8}), Masses{{}, kNaN}, {{0, 8}, {1, 8}},
       [](int k) { return k; }, 0},
      // Exact matches take the lower middle; the walk then runs out of target
      // levels straight after an exact match at 255, and repeats 255.
      {"ExactMatchesLowerMiddle", Masses{{{0, 0.5f}, {1, 0.5f}}},
       Masses{{{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {3, 0.25f}}}, {{0, 2}, {1, 2}},
       [](int k) { return k == 0 ? 0 : k == 1 ? 2 : std::min(k + 2, 255); }, 0},
      // An empty input level starts its run where the walk stands.
      {"EmptyInputLevelTakesTargetLevel", Masses{{{0, 0.5f}, {2, 0.5f}}},
       Masses{{{0, 0.25f}, {1, 0.75f}}}, {{0, 1}, {2, 1}},
       [](int k) { return k == 0 ? 0 : k == 1 || k == 2 ? 1 : k - 1; }, -1},
      // Target levels run out with the run still open at level 0.
      {"TargetRunsOutWithOpenRun", Masses{{{0, 1.0f}}}, Masses{{{100, 0.5f}}}, {{0, 4}},
       [](int) { return 128; }, 0},
      // A rounding residue of level 1 passes every empty target level above.
      {"ResidueRunsToTheTop", Masses{{{0, 0.5f}, {1, 0.5f}}},
       Masses{{{0, 0.5f}, {5, std::nextafter(0.5f, 0.0f)}}}, {{0, 1}, {1, 1}},
       [](int k) { return k == 0 ? 0 : 128; }, 0},
      // An exact match at target level 5 and then a run of exact matches
      // that ends one short of the input's top.
      {"TargetRunsOutAfterExactMatch", Masses{{{0, 1.0f}}}, Masses{{{5, 1.0f}}}, {{0, 9}},
       [](int k) { return k == 0 ? 2 : std::min(k + 5, 255); }, 0},
      // Two-level run at target level 255: the level after 255 counts as 0,
      // so 0.45 left there cannot take the next input level's 0.5: upper.
      {"LookAheadAtTopOfScale", Masses{{{254, 0.5f}, {255, 0.5f}}},
       Masses{{{254, 0.25f}, {255, 0.7f}}}, {{254, 3}, {255, 3}},
       [](int k) { return k < 254 ? k : 255; }, 3},
      // Two-level run with input level 255 in hand: its next level is 0, so
      // the remainder of the target level wins and the lower level is kept.
      {"LookAheadAtLastInputLevel", Masses{{{255, 1.0f}}}, Masses{{{254, 0.5f}, {255, 0.75f}}},
       {{255, 5}}, [](int k) { return k < 255 ? k : 254; }, -5},
      // A positive balance keeps the lower level although the look-ahead
      // would take the upper one (level 1: run 2 to 5, b = 1).
      {"PositiveBalanceKeepsLower", sixteenths({4, 2, 8, 2}), sixteenths({1, 1, 1, 2, 2, 0, 9}),
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}},
       [](int k) { return k == 0 ? 2 : k == 1 ? 3 : std::min(k + 3, 255); }, 0},
      // The look-ahead sum is formed in double: rounded to a float it would
      // equal the next input level's mass and keep the lower level.
      {"LookAheadSumInDouble", Masses{{{0, 0.5f}, {1, 0.5f + std::ldexp(1.0f, -24)}}},
       Masses{{{0, 0.25f}, {1, 0.75f}, {2, std::ldexp(1.0f, -24) - std::ldexp(1.0f, -30)}}},
       {{0, 1}, {1, 1}}, [](int k) { return k == 0 ? 1 : 128; }, 1},
      // A look-ahead sum equal to the next input level keeps the lower level.
      {"LookAheadEqualKeepsLower", Masses{{{0, 0.5f}, {1, 0.75f}}},
       Masses{{{0, 0.25f}, {1, 0.75f}, {2, 0.25f}}}, {{0, 1}, {1, 1}},
       [](int k) { return k == 0 ? 0 : k == 1 ? 1 : std::min(k + 1, 255); }, -1},
      // A look-ahead that cannot be ordered takes the upper level.
      {"LookAheadNaNTakesUpper", Masses{{{0, 0.5f}, {1, kNaN}}},
       Masses{{{0, 0.25f}, {1, 0.75f}}}, {{0, 1}},
       [](int k) { return k == 0 ? 1 : k; }, 1},
  };
}

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class BuildMatchTableCases : public ::testing::TestWithParam<WalkCase> {};

TEST_P(BuildMatchTableCases, WalkGivesTable) {
  const WalkCase& c = GetParam();
  ChannelDistribution current = Fill(c.current);
  ChannelDistribution target = Fill(c.target);
  ChannelHistogram counts{};
  for (auto [level, n] : c.counts) counts[level] = n;
  const ChannelHistogram countsBefore = counts;
  MatchTable table;
  table.fill(-1);

  EXPECT_EQ(BuildMatchTable(current, target, counts, table), c.balance);
  for (int k = 0; k < kLevelCount; ++k) {
    ASSERT_EQ(table[k], c.expected(k)) << "level " << k;
  }
  EXPECT_EQ(counts, countsBefore);
}

INSTANTIATE_TEST_SUITE_P(Stats, BuildMatchTableCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(StatsBuildMatchTable, ConsumesBothDistributions) {
  ChannelDistribution current{}, target{};
  const float cur[] = {4, 0, 2, 6, 1, 2, 1};
  const float tgt[] = {1, 4, 3, 1, 2, 3, 2};
  for (int k = 0; k < 7; ++k) {
    current[k] = cur[k] / 16.0f;
    target[k] = tgt[k] / 16.0f;
  }
  ChannelHistogram counts{};
  MatchTable table;
  BuildMatchTable(current, target, counts, table);
  for (int k = 0; k < kLevelCount; ++k) {
    EXPECT_EQ(current[k], 0.0f) << k;
    EXPECT_EQ(target[k], 0.0f) << k;
  }
}

}  // namespace
